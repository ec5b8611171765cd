// The commissioning report's document: what it holds and that no text from a
// device or a file can mark it up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ansi_codec.h"
#include "model/commissioning_report.h"
#include "model/param_keys.h"
#include "model/param_list.h"
#include "model/param_read_write.h"
#include "model/storage_blocks.h"
#include "tests/model/model_fixture.h"

namespace kvx::test {
namespace {

ReportSource DeviceSource() {
    StorageBlocks blocks;
    blocks.hart.writeUnsigned(hart_offset::kDay, 1, 5);
    blocks.hart.writeUnsigned(hart_offset::kMonth, 1, 6);
    blocks.hart.writeUnsigned(hart_offset::kYear, 2, 2024);
    ReportSource source;
    source.toolName = "KVX-2208配置软件";
    source.toolVersion = "2.1";
    source.createdAt = "2026-12-13 10:00";
    source.port = "/dev/ttyUSB0";
    source.pollAddress = 3;
    source.entries = ListParameters(blocks, AnsiCodec());
    return source;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// A reading the polls keep reading is the gateway's at report time; one
// from a gateway that stopped answering says how old it is.
TEST(CommissioningReportTest, AnOldReadingSaysWhenItWasRead) {
    ReportSource source = DeviceSource();
    source.readings = {{"主变量", "26.5", "kPa", 1500}, {"回路电流", "12.1", "mA", 95000}};
    const std::string html = CommissioningReportHtml(source);
    EXPECT_NE(html.find("<td>26.5</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("12.1（95 秒前读取，此后未再读到）"), std::string::npos);
    EXPECT_EQ(Count(html, "秒前读取"), 1u);
}

class ProcessReadingsTest : public ModelFixture {};

TEST_F(ProcessReadingsTest, EachReadingCarriesTheTimeSinceItWasRead) {
    Connect();
    const std::size_t current = RowOfKey("loop_current").value();
    ASSERT_TRUE(ReadParameter(context, current, false, true));
    values[current].lastReadTick = link.tickMs();
    link.delayMs(30000);
    const std::vector<ReportReading> readings = ProcessReadings(context);
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings[0].unit, "mA");
    EXPECT_EQ(readings[0].ageMs, 30000u);
}

TEST(CommissioningReportTest, HoldsTheSourceTheIdentityAndEveryGroupOnce) {
    const std::string html = CommissioningReportHtml(DeviceSource());
    for (const char* part :
         {"KVX-2208配置软件 2.1", "2026-12-13 10:00", "/dev/ttyUSB0", "<td>轮询地址</td><td>3</td>",
          "<td>日期</td><td>2024-06-05</td>", "签名："}) {
        EXPECT_NE(html.find(part), std::string::npos) << part;
    }
    // The groups in the pages' order, each heading once.
    std::size_t previous = 0;
    for (const char* group : {"<h2>基本设置</h2>", "<h2>组态信息</h2>", "<h2>网关设置</h2>",
                              "<h2>设备变量0</h2>", "<h2>设备变量5</h2>"}) {
        const std::size_t at = html.find(group);
        ASSERT_NE(at, std::string::npos) << group;
        EXPECT_GT(at, previous) << group;
        EXPECT_EQ(Count(html, group), 1u) << group;
        previous = at;
    }
    // The identity is not repeated among the parameters.
    EXPECT_EQ(Count(html, "<td>长地址</td>"), 1u);
    EXPECT_EQ(html.find("回路测试与校准"), std::string::npos);
}

TEST(CommissioningReportTest, TextsFromTheDeviceAreEscaped) {
    ReportSource source = DeviceSource();
    for (ParamEntry& entry : source.entries) {
        if (entry.key == "long_tag") {
            entry.text = "<script>alert('x')</script> & \"q\"";
        }
    }
    source.parties = {"<b>站</b>", "A&B", "王<工>", "SN\"1\""};
    const std::string html = CommissioningReportHtml(source);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;"),
              std::string::npos);
    EXPECT_EQ(html.find("<b>站</b>"), std::string::npos);
    for (const char* escaped :
         {"&lt;b&gt;站&lt;/b&gt;", "A&amp;B", "王&lt;工&gt;", "SN&quot;1&quot;"}) {
        EXPECT_NE(html.find(escaped), std::string::npos) << escaped;
    }
}

// What this connection did, each row with its time under a header that names
// the columns, and who the report is for; the technician signs.
TEST(CommissioningReportTest, HoldsThePartiesAndWhatTheConnectionDid) {
    ReportSource source = DeviceSource();
    source.parties = {"二号泵站", "华东水务", "王工", "SN-4471"};
    source.downloads = {{"2026-12-13 09:41:02", "泵站.qcf", "CRC-32 1A2B3C4D", "全部成功"}};
    source.changes = {{"2026-12-13 09:41:40", 1, "位号", "KVX2208", "PT-101"},
                      {"2026-12-13 09:41:40", 2, "阻尼", "", "2.5 s"}};
    source.procedures = {
        {"2026-12-13 09:43:10", "4mA校准", "4 mA", "4.052, 4.003 mA", "完成"},
        {"2026-12-13 09:44:00", "回路测试", "12 mA", "", "输出已固定"},
    };
    const std::string html = CommissioningReportHtml(source);
    for (const char* part : {
             "<td>现场</td><td>二号泵站</td>",
             "<td>客户</td><td>华东水务</td>",
             "<td>仪表序列号</td><td>SN-4471</td>",
             "<th align=\"left\">时间</th><th align=\"left\">文件</th>"
             "<th align=\"left\">校验和</th><th align=\"left\">结果</th>",
             "<td>2026-12-13 09:41:02</td><td>泵站.qcf</td><td>CRC-32 "
             "1A2B3C4D</td><td>全部成功</td>",
             "<td>2026-12-13 09:41:40</td><td>位号</td><td>KVX2208</td><td>PT-101</td>",
             // A value not read before is marked, not left blank.
             "<td>阻尼</td><td>—</td><td>2.5 s</td>",
             "<td>2026-12-13 09:43:10</td><td>4mA校准</td><td>4 mA</td><td>4.052, 4.003 "
             "mA</td><td>完成</td>",
             "<td>回路测试</td><td>12 mA</td><td></td><td>输出已固定</td>",
             "<td>调试人员：</td><td>王工",
         }) {
        EXPECT_NE(html.find(part), std::string::npos) << part;
    }
    // What the connection did comes before the long parameter tables.
    EXPECT_LT(html.find("回路测试与校准"), html.find("<h2>基本设置</h2>"));
}

// Floats with their own digits, as typed and as the device holds them, not
// six decimals; integers and lists as the pages show them.
TEST(CommissioningReportTest, NumbersCarryTheirOwnDigits) {
    StorageBlocks blocks;
    blocks.hart.writeFloat(hart_offset::kPvUpper, 100.0f);
    blocks.hart.writeFloat(hart_offset::kPvDamping, 2.5f);
    ReportSource source = DeviceSource();
    source.entries = ListParameters(blocks, AnsiCodec());
    const std::string html = CommissioningReportHtml(source);
    EXPECT_NE(html.find("<td>100</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>2.5</td>"), std::string::npos);
    EXPECT_EQ(html.find(".000000"), std::string::npos);
    EXPECT_EQ(html.find("2.500000"), std::string::npos);
}

}  // namespace
}  // namespace kvx::test
