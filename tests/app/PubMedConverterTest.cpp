#include "Library.h"

#include "app/import/PubMedConverterResponse.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"

#include <gtest/gtest.h>

#include <stdexcept>

using app::PubMedConverterResponse;

namespace {

class PubMedConverter : public Library {};

TEST_F(PubMedConverter, TheRequestAddressCarriesThePubMedIDElseTheDOI) {
    const QString tail = "&versions=no&tool=lumetra-mac&email=support%40lumetra.org&format=json";
    const struct {
        std::optional<QString> pubMedID, doi;
        QString query;
    } cases[] = {
        {"123", "10.1/x", "ids=123" + tail},
        {std::nullopt, "10.1002/(SICI)1+2", "ids=10.1002%2F%28SICI%291%2B2" + tail},
        {"", "10.1/x", "ids=" + tail},
        {std::nullopt, std::nullopt, "ids" + tail},
    };
    for (const auto& c : cases) {
        app::Paper* made = paper();
        made->supplementaryData()->setPubMedID(c.pubMedID);
        made->supplementaryData()->setDoi(c.doi);
        const QUrl url = app::idConverterURL(*made);
        EXPECT_EQ(url.toString(QUrl::RemoveQuery),
                  "https://www.ncbi.nlm.nih.gov/pmc/utils/idconv/v1.0/");
        EXPECT_EQ(url.query(QUrl::FullyEncoded), c.query);
    }
}

QByteArray answer(const QByteArray& records, const QByteArray& request = R"("request": {
    "format": "json", "idtype": "pmid", "email": "a@b.c", "tool": "lumetra-mac", "extra": 1},)") {
    return R"({"status": "ok", )" + request + R"( "records": )" + records + "}";
}

TEST(PubMedConverterResponse, DecodesTheServicesAnswers) {
    const auto full = PubMedConverterResponse::decode(
        answer(R"([{"pmcid": "PMC123", "pmid": 123, "doi": "10.1/x", "live": true}, {}])"));
    EXPECT_EQ(full.status, "ok");
    EXPECT_EQ(full.request.idtype, "pmid");
    ASSERT_EQ(full.records.size(), 2);
    EXPECT_EQ(full.records[0].pmcid, "PMC123");
    EXPECT_EQ(full.records[0].pmid, 123);
    EXPECT_EQ(full.description(),
              "Status: ok\nRequest: Format: json\nID Type: pmid\nEmail: a@b.c\nTool: lumetra-mac\n"
              "Records: [PMCID: PMC123\nPMID: 123\nDOI: 10.1/x, PMCID: nil\nPMID: -1\nDOI: nil]");

    const auto noPMCID = PubMedConverterResponse::decode(answer(R"([{"pmid": 5, "pmcid": null}])"));
    EXPECT_FALSE(noPMCID.records[0].pmcid);
    EXPECT_TRUE(noPMCID.records[0].description().startsWith("PMCID: nil\n"));

    EXPECT_TRUE(PubMedConverterResponse::decode(answer("[]")).records.isEmpty());

    for (const QByteArray& wrong :
         {answer(R"([{"pmid": "123"}])"), answer("[]", ""), answer(R"([{"pmid": 1.5}])"),
          answer(R"({})"), QByteArray("[]"), QByteArray("{not json")})
        EXPECT_THROW(PubMedConverterResponse::decode(wrong), std::invalid_argument)
            << wrong.toStdString();
}

} // namespace
