// The commissioning report's document: what it holds and that no text from a
// device or a file can mark it up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ansi_codec.h"
#include "model/commissioning_report.h"
#include "model/param_list.h"
#include "model/storage_blocks.h"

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
    source.procedures = {{"4mA校准", "完成，参考仪表读数 4.012 mA"}};
    const std::string html = CommissioningReportHtml(source);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;"),
              std::string::npos);
    EXPECT_NE(html.find("<td>4mA校准</td><td>完成，参考仪表读数 4.012 mA</td>"), std::string::npos);
}

}  // namespace
}  // namespace kvx::test
