#include "basekit/JSONLoader.h"

#include "platform/log/Logger.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace basekit;

namespace {

struct Person {
    QString name;
    QString firstName;

    static std::optional<Person> fromJSON(const QJsonValue& value) {
        const QJsonObject object = value.toObject();
        if (!object.value("name").isString() || !object.value("firstName").isString())
            return std::nullopt;
        return Person{object.value("name").toString(), object.value("firstName").toString()};
    }
};

struct Count {
    int value;
    static std::optional<Count> fromJSON(const QJsonValue& json) {
        if (!json.isDouble()) return std::nullopt;
        return Count{json.toInt()};
    }
};

const Bundle fixtures({}, {}, QStringLiteral(LUMETRA_TEST_FIXTURES "/Resources"));
const auto snake = KeyDecodingStrategy::convertFromSnakeCase();

JSONLoadingError::Case failure(const std::function<void()>& load) {
    try {
        load();
    } catch (const JSONLoadingError& error) {
        return error.which();
    }
    ADD_FAILURE() << "nothing was thrown";
    return JSONLoadingError::Case::fileNotFound;
}

} // namespace

TEST(JSONLoader, ResourceNamesTakeTheExtensionOnlyWhenTheyHaveNone) {
    EXPECT_EQ(JSONLoader::load<Person>("settings", "Data", "json", snake, fixtures).firstName,
              "Ada");
    EXPECT_EQ(JSONLoader::load<Person>("settings.json", "Data", "json", snake, fixtures).name,
              "settings");
    EXPECT_EQ(JSONLoader::load<Person>("archive.old", "Data", "json", snake, fixtures).name,
              "archive.old");
}

TEST(JSONLoader, FailuresAreLoggedAndTyped) {
    platform::LogCapture capture;
    EXPECT_EQ(failure([] { JSONLoader::load<Person>("missing", "Data", "json", snake, fixtures); }),
              JSONLoadingError::Case::failedDecoding);
    EXPECT_EQ(failure([] { JSONLoader::load<Person>("settings", "Data", "json", {}, fixtures); }),
              JSONLoadingError::Case::failedDecoding);
    EXPECT_EQ(failure([] {
                  JSONLoader::load<Person>("settings", "Data", "json", snake, Bundle({}, {}, {}));
              }),
              JSONLoadingError::Case::fileNotFound);
    const QStringList texts = capture.texts("Filing");
    ASSERT_EQ(texts.size(), 3);
    const QString missing =
        QUrl::fromLocalFile(LUMETRA_TEST_FIXTURES "/Resources/Data/missing.json").toString();
    EXPECT_TRUE(texts[0].startsWith("Couldn't load/parse JSON from \"" + missing + "\": "))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith("Couldn't load/parse JSON from \"file://"));
    EXPECT_EQ(texts[2], "Couldn't find \"Data\" in bundle");
}

TEST(JSONLoader, BytesAndFragments) {
    EXPECT_EQ(JSONLoader::load<Count>(QByteArray("42")).value, 42);
    EXPECT_EQ(
        JSONLoader::load<Person>(QByteArray(R"({"name":"n","FIRST_NAME":"F"})"), snake).firstName,
        "F");
    platform::LogCapture capture;
    EXPECT_EQ(failure([] { JSONLoader::load<Count>(QByteArray("[1,")); }),
              JSONLoadingError::Case::failedDecoding);
    EXPECT_EQ(failure([] { JSONLoader::load<Count>(QByteArray("1, 2")); }),
              JSONLoadingError::Case::failedDecoding);
    EXPECT_EQ(failure([] { JSONLoader::load<Count>(QByteArray("\"x\"")); }),
              JSONLoadingError::Case::failedDecoding);
    const QStringList texts = capture.texts("Filing");
    ASSERT_EQ(texts.size(), 3);
    for (const QString& text : texts)
        EXPECT_TRUE(text.startsWith("Couldn't load/parse JSON: ")) << text.toStdString();
}

TEST(JSONLoader, SnakeCaseKeys) {
    const auto rule = [](const char* key) { return snake.key(QString::fromUtf8(key)); };
    EXPECT_EQ(rule("first_name"), "firstName");
    EXPECT_EQ(rule("_first_name_"), "_firstName_");
    EXPECT_EQ(rule("URL_value"), "urlValue");
    EXPECT_EQ(rule("plain"), "plain");
    EXPECT_EQ(rule("__"), "__");
    EXPECT_EQ(rule("a__b"), "aB");
}

TEST(JSONLoader, CachedSourcesFallBackAndReportMissingBytes) {
    QTemporaryDir folder;
    const QUrl cache = QUrl::fromLocalFile(folder.filePath("cache.json"));
    const QUrl source = QUrl::fromLocalFile(LUMETRA_TEST_FIXTURES "/Resources/Data/settings.json");
    EXPECT_EQ(JSONLoader::load<Person>(cache, {source}, false, snake).firstName, "Ada");
    EXPECT_TRUE(QFile::exists(cache.toLocalFile()));
    platform::LogCapture capture;
    EXPECT_EQ(failure([&] {
                  JSONLoader::load<Person>(std::nullopt, {QUrl::fromLocalFile("/nonexistent")},
                                           false);
              }),
              JSONLoadingError::Case::fileNotFound);
    EXPECT_TRUE(capture.texts("Filing").isEmpty());
}
