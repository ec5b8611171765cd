#include "session/scripted_prompts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kvx {
namespace {

const char kFilter[] = "KVX-2208配置文件 (*.qcf)|*.qcf||";

// A calibration-like sequence: every answer is taken by the question of its
// kind, in order, and every prompt is recorded with what it showed.
TEST(ScriptedPrompts, AnswersInOrderAndRecordsEveryPrompt) {
    ScriptedPrompts prompts;
    prompts.AnswerNumber(4.012);
    prompts.AnswerYesNo(false);
    prompts.AnswerOkCancel(true);
    prompts.AnswerSaveFileName("/tmp/FV-101.qcf");
    prompts.AnswerOpenFileName(std::nullopt);
    prompts.AnswerNumber(std::nullopt);

    UserPrompts& user = prompts;
    EXPECT_EQ(user.AskNumber("请输入参考仪表的测量到的电流值："), 4.012);
    EXPECT_FALSE(user.AskYesNo("参考仪表显示的电流值是否等于4mA？", MessageIcon::None));
    user.ShowInformation("4mA校准完成！");
    EXPECT_TRUE(user.AskOkCancel("确认断开连接？", MessageIcon::None));
    EXPECT_EQ(user.AskSaveFileName("FV-101", kFilter, "qcf"), "/tmp/FV-101.qcf");
    EXPECT_EQ(user.AskOpenFileName(kFilter, "qcf"), std::nullopt);
    user.ShowError("端口打开错误！");
    EXPECT_EQ(user.AskNumber("请输入参考仪表的测量到的电流值："), std::nullopt);

    using K = PromptKind;
    using I = MessageIcon;
    const std::vector<AskedPrompt> expected = {
        {K::Number, "请输入参考仪表的测量到的电流值：", I::None, "", "", ""},
        {K::YesNo, "参考仪表显示的电流值是否等于4mA？", I::None, "", "", ""},
        {K::Message, "4mA校准完成！", I::Information, "", "", ""},
        {K::OkCancel, "确认断开连接？", I::None, "", "", ""},
        {K::SaveFileName, "", I::None, "FV-101", kFilter, "qcf"},
        {K::OpenFileName, "", I::None, "", kFilter, "qcf"},
        {K::Message, "端口打开错误！", I::None, "", "", ""},
        {K::Number, "请输入参考仪表的测量到的电流值：", I::None, "", "", ""},
    };
    EXPECT_EQ(prompts.Asked(), expected);
    EXPECT_EQ(prompts.UnexpectedCount(), 0u);
    EXPECT_EQ(prompts.UnusedAnswers(), 0u);
}

// A question the script did not foresee is declined, so a sequence under test
// takes its cancel path instead of running on with an invented answer.
TEST(ScriptedPrompts, AnUnforeseenQuestionIsDeclinedAndTheAnswerKept) {
    ScriptedPrompts prompts;
    prompts.AnswerYesNo(true);

    EXPECT_FALSE(prompts.AskOkCancel("确认断开连接？", MessageIcon::None));
    EXPECT_EQ(prompts.AskNumber("?"), std::nullopt);
    EXPECT_EQ(prompts.AskOpenFileName(kFilter, "qcf"), std::nullopt);
    EXPECT_EQ(prompts.UnexpectedCount(), 3u);
    EXPECT_EQ(prompts.UnusedAnswers(), 1u);

    EXPECT_TRUE(prompts.AskYesNo("确定取消连接？", MessageIcon::Question));
    EXPECT_FALSE(prompts.AskYesNo("确定取消连接？", MessageIcon::Question));
    EXPECT_EQ(prompts.UnexpectedCount(), 4u);
    EXPECT_EQ(prompts.Asked().size(), 5u);
}

}  // namespace
}  // namespace kvx
