#include "storagekit/StoreModel.h"

#include "storagekit/Loggers.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace storagekit {

namespace {

std::optional<StoreModel::Type> type(const QString& name) {
    if (name == u"string") return StoreModel::Type::String;
    if (name == u"date") return StoreModel::Type::Date;
    if (name == u"integer") return StoreModel::Type::Integer;
    if (name == u"boolean") return StoreModel::Type::Boolean;
    return std::nullopt;
}

std::optional<QJsonObject> jsonObject(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

QString text(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

} // namespace

std::optional<StoreModel> StoreModel::fromJSON(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonObject entities = document.object().value(QStringLiteral("entities")).toObject();
    if (entities.isEmpty()) return std::nullopt;
    StoreModel model;
    for (auto entry = entities.begin(); entry != entities.end(); ++entry) {
        const QJsonObject description = entry.value().toObject();
        Entity entity;
        entity.table = text(description, "table");
        if (entity.table.isEmpty()) return std::nullopt;
        const QJsonObject attributes = description.value(QStringLiteral("attributes")).toObject();
        for (auto attribute = attributes.begin(); attribute != attributes.end(); ++attribute) {
            const QJsonObject fields = attribute.value().toObject();
            const std::optional<Type> found = type(text(fields, "type"));
            if (!found || text(fields, "column").isEmpty()) return std::nullopt;
            entity.attributes.insert(attribute.key(), {text(fields, "column"), *found});
        }
        const QJsonObject relationships =
            description.value(QStringLiteral("relationships")).toObject();
        for (auto relationship = relationships.begin(); relationship != relationships.end();
             ++relationship) {
            const QJsonObject fields = relationship.value().toObject();
            Relationship made{text(fields, "destination"), text(fields, "column"),
                              text(fields, "joinTable"), text(fields, "sourceColumn"),
                              text(fields, "destinationColumn")};
            const bool complete =
                made.isToMany() ? !made.sourceColumn.isEmpty() && !made.destinationColumn.isEmpty()
                                : !made.column.isEmpty();
            if (!entities.contains(made.destination) || !complete) return std::nullopt;
            entity.relationships.insert(relationship.key(), made);
        }
        model.entities_.insert(entry.key(), entity);
    }
    return model;
}

const StoreModel::Entity* StoreModel::entity(const QString& name) const {
    const auto found = entities_.constFind(name);
    return found == entities_.constEnd() ? nullptr : &found.value();
}

std::optional<StoreModel> model(const QString& name, const std::optional<QString>& version,
                                const basekit::Bundle& bundle) {
    const auto& log = log::coreData();
    std::optional<QString> path = bundle.pathForResource(name, QStringLiteral("mom"));
    if (path) {
        log.log("Found MOM: " + platform::quotedForLog(name, platform::logQuoteLength));
    } else if ((path = bundle.pathForResource(name, QStringLiteral("momd")))) {
        log.log("Found MOMD: " + platform::quotedForLog(name, platform::logQuoteLength));
    } else {
        log.error("Failed to get MOM/MOMD: " +
                  platform::quotedForLog(name, platform::logQuoteLength));
        return std::nullopt;
    }
    QString file = *path;
    if (version) {
        file += u'/' + *version + QStringLiteral(".mom");
    } else if (QFileInfo(file).isDir()) {
        // A versioned model without a version asked for opens its current version.
        const std::optional<QJsonObject> info =
            jsonObject(file + QStringLiteral("/VersionInfo.json"));
        const QString current = info ? text(*info, "currentVersionName") : QString();
        file += u'/' + (current.isEmpty() ? name : current) + QStringLiteral(".mom");
    }
    log.log("Initialise MOM from " +
            platform::quotedForLog(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded),
                                   platform::logQuoteLength));
    QFile contents(file);
    std::optional<StoreModel> made;
    if (QFileInfo(file).isFile() && contents.open(QIODevice::ReadOnly))
        made = StoreModel::fromJSON(contents.readAll());
    if (!made) {
        log.error("Failed to initialise MOM: " +
                  platform::quotedForLog(name, platform::logQuoteLength));
        return std::nullopt;
    }
    log.log(platform::quotedForLog(name, platform::logQuoteLength) +
            " MOM successfully initialised");
    return made;
}

} // namespace storagekit
