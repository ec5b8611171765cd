/*
 * Checks the headless main window's control model. PageOfGroup routes a group to a page, and page
 * code then changes a control by group and id through messages or item lists. User actions type
 * text into a control or pick one of its items, and worker events and log lines go into one
 * journal in arrival order. A control is reachable only after AddControl on that page; messages
 * for a missing control or a wrong page leave every state unchanged.
 */
#include "session/headless_main_window.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kvx {
namespace {

// Groups 0 to 2 each have their own page; 3 to 19 and -1 all fall to GatewaySettings.
TEST(PageOfGroup, EveryGroupReachesItsPage) {
    const struct {
        int group;
        PageId page;
    } cases[] = {
        {0, PageId::BasicSettings},    {1, PageId::Configuration},    {2, PageId::ProcessVariables},
        {3, PageId::GatewaySettings},  {8, PageId::GatewaySettings},  {9, PageId::GatewaySettings},
        {10, PageId::GatewaySettings}, {15, PageId::GatewaySettings}, {19, PageId::GatewaySettings},
        {-1, PageId::GatewaySettings},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PageOfGroup(c.group), c.page) << "group " << c.group;
    }
}

class HeadlessMainWindowTest : public ::testing::Test {
  protected:
    // A unit list with a duplicate text and two texts differing only in case.
    void AddUnitList(PageId page, int id) {
        window.AddControl(page, id);
        // Six items at fixed indices: 0 "mA", 1 "kPa", 2 "MPa", 3 "mpa", 4 "℃", 5 a second "kPa".
        // Later tests rely on these indices.
        for (const char* unit : {"mA", "kPa", "MPa", "mpa", "℃", "kPa"}) {
            window.SetPageControlText(GroupOf(page), id, ControlMessage::AddString, unit);
        }
    }
    static int GroupOf(PageId page) {
        // Uses group 9 for the gateway page and otherwise the page's enum value, which relies on
        // that value being the group PageOfGroup maps to the page (for example 1 for
        // Configuration).
        return page == PageId::GatewaySettings ? 9 : static_cast<int>(page);
    }

    HeadlessMainWindow window;
};

TEST_F(HeadlessMainWindowTest, DeviceVariableGroupsReachTheGatewayPage) {
    window.AddControl(PageId::GatewaySettings, 1040);
    window.AddControl(PageId::BasicSettings, 1040);
    // Groups 9 to 15 all reach the same gateway control, so each write overwrites the last and
    // reads back through any of those groups.
    for (int group = 9; group <= 15; ++group) {
        const std::string text = "group " + std::to_string(group);
        window.SetPageControlText(group, 1040, ControlMessage::SetText, text);
        EXPECT_EQ(window.Control(PageId::GatewaySettings, 1040)->text, text);
        EXPECT_EQ(window.PageControlText(group, 1040), text);
    }
    // The same id on another page is a separate control and stays untouched.
    EXPECT_EQ(window.Control(PageId::BasicSettings, 1040)->text, "");
}

TEST_F(HeadlessMainWindowTest, SelectExactSelectsOnlyAnExactText) {
    AddUnitList(PageId::Configuration, 1045);
    const struct {
        const char* text;
        int selected;
    } cases[] = {
        {"MPa", 2},  {"mpa", 3}, {"kPa", 1},  // the first of two equal items
        {"KPA", -1}, {"kP", -1}, {"kPa ", -1}, {"", -1}, {"℃", 4}, {"未知", -1},
    };
    for (const auto& c : cases) {
        // Selecting item 0 first means a failed match must show up as a change to -1, not as a
        // leftover selection.
        window.SelectItem(PageId::Configuration, 1045, 0);
        window.SetPageControlText(1, 1045, ControlMessage::SelectExact, c.text);
        const ControlState control = *window.Control(PageId::Configuration, 1045);
        // Matching is exact and case-sensitive: "KPA", the prefix "kP", a trailing space and the
        // empty string all give -1 with empty text, while "kPa" picks index 1, the first of its
        // duplicates.
        EXPECT_EQ(control.selected, c.selected) << c.text;
        EXPECT_EQ(control.text, c.selected < 0 ? "" : c.text) << c.text;
    }
}

TEST_F(HeadlessMainWindowTest, ResetContentEmptiesListSelectionAndText) {
    AddUnitList(PageId::GatewaySettings, 1044);
    window.SetPageControlText(12, 1044, ControlMessage::SelectExact, "MPa");
    // ResetContent ignores its text and returns the control to a default ControlState, with no
    // items, no selection and no text.
    window.SetPageControlText(12, 1044, ControlMessage::ResetContent, "ignored");
    EXPECT_EQ(*window.Control(PageId::GatewaySettings, 1044), ControlState{});

    window.SetPageControlText(12, 1044, ControlMessage::AddString, "Ω");
    window.SetPageControlText(12, 1044, ControlMessage::AddString, "µS");
    EXPECT_EQ(window.Control(PageId::GatewaySettings, 1044)->items,
              (std::vector<std::string>{"Ω", "µS"}));
}

TEST_F(HeadlessMainWindowTest, ItemsReplaceTheListAndLeaveNothingSelected) {
    AddUnitList(PageId::GatewaySettings, 1044);
    window.SetPageControlText(12, 1044, ControlMessage::SelectExact, "MPa");
    const std::vector<std::string_view> units = {"Ω", "µS", "Ω"};
    // Replacing the items keeps duplicates and clears both text and selection to -1.
    window.SetPageControlItems(12, 1044, units);
    EXPECT_EQ(*window.Control(PageId::GatewaySettings, 1044),
              (ControlState{"", {"Ω", "µS", "Ω"}, -1}));

    window.SetPageControlItems(12, 1044, {});
    // An empty replacement equals ControlState{}, so a default state also has selected -1.
    EXPECT_EQ(*window.Control(PageId::GatewaySettings, 1044), ControlState{});
    // An unknown id creates nothing.
    window.SetPageControlItems(12, 1045, units);  // no such control
    EXPECT_FALSE(window.Control(PageId::GatewaySettings, 1045).has_value());
}

TEST_F(HeadlessMainWindowTest, ClearingEmptiesEveryControlAndKeepsThem) {
    AddUnitList(PageId::Configuration, 1045);
    window.SetPageControlText(1, 1045, ControlMessage::SelectExact, "kPa");
    window.AddControl(PageId::GatewaySettings, 1040);
    window.TypeText(PageId::GatewaySettings, 1040, "17");
    // Clearing resets each control's state but keeps the control registered, so Control still
    // returns a value.
    window.ClearControls();
    EXPECT_EQ(window.Control(PageId::Configuration, 1045), ControlState{});
    EXPECT_EQ(window.Control(PageId::GatewaySettings, 1040), ControlState{});
}

TEST_F(HeadlessMainWindowTest, AMissingControlIsLeftAlone) {
    window.AddControl(PageId::BasicSettings, 1001);
    // Group 1 maps to Configuration, so this text never reaches the BasicSettings control.
    window.SetPageControlText(1, 1001, ControlMessage::SetText, "wrong page");
    window.SetPageControlText(0, 1002, ControlMessage::AddString, "no such control");

    EXPECT_EQ(window.Control(PageId::BasicSettings, 1001)->text, "");
    EXPECT_FALSE(window.Control(PageId::BasicSettings, 1002).has_value());
    EXPECT_FALSE(window.PageControlText(1, 1001).has_value());
    EXPECT_FALSE(window.TypeText(PageId::Configuration, 1001, "x"));
    EXPECT_FALSE(window.SelectItem(PageId::Configuration, 1001, -1));
    // Page value 7 is not one of the page ids, so no control is found.
    EXPECT_FALSE(window.Control(static_cast<PageId>(7), 1001).has_value());
}

TEST_F(HeadlessMainWindowTest, TheUserTypesAndPicksWhatThePageCodeReads) {
    window.AddControl(PageId::BasicSettings, 1001);
    // TypeText returns true only for an existing control, and page code reads back what was typed,
    // non-ASCII included.
    EXPECT_TRUE(window.TypeText(PageId::BasicSettings, 1001, "阀门 FV-101"));
    EXPECT_EQ(window.PageControlText(0, 1001), "阀门 FV-101");

    AddUnitList(PageId::ProcessVariables, 1060);
    EXPECT_TRUE(window.SelectItem(PageId::ProcessVariables, 1060, 4));
    EXPECT_EQ(window.PageControlText(2, 1060), "℃");
    // Index 6 is past the six items and -2 is below -1; both are refused and leave the selection
    // at 4. -1 is accepted and clears the text.
    EXPECT_FALSE(window.SelectItem(PageId::ProcessVariables, 1060, 6));
    EXPECT_FALSE(window.SelectItem(PageId::ProcessVariables, 1060, -2));
    EXPECT_EQ(window.Control(PageId::ProcessVariables, 1060)->selected, 4);
    EXPECT_TRUE(window.SelectItem(PageId::ProcessVariables, 1060, -1));
    EXPECT_EQ(window.PageControlText(2, 1060), "");
}

TEST_F(HeadlessMainWindowTest, RecordsLinesAndEventsInArrivalOrder) {
    // Events and log lines interleave in one journal, while LogLines and Events each filter their
    // own kind in order.
    window.PostWorkerEvent(5, EV_PROGRESS);
    window.LogLine("正在读取关键参数...");
    window.PostWorkerEvent(15, EV_PROGRESS);
    window.LogLine("正初始化控件...");

    using Kind = JournalEntry::Kind;
    const std::vector<JournalEntry> expected = {
        {Kind::WorkerEvent, "", {5, EV_PROGRESS}},
        {Kind::LogLine, "正在读取关键参数...", {}},
        {Kind::WorkerEvent, "", {15, EV_PROGRESS}},
        {Kind::LogLine, "正初始化控件...", {}},
    };
    EXPECT_EQ(window.Journal(), expected);
    EXPECT_EQ(window.LogLines(),
              (std::vector<std::string>{"正在读取关键参数...", "正初始化控件..."}));
    EXPECT_EQ(window.Events(),
              (std::vector<WorkerEventRecord>{{5, EV_PROGRESS}, {15, EV_PROGRESS}}));

    window.ClearJournal();
    EXPECT_TRUE(window.Journal().empty());
}

}  // namespace
}  // namespace kvx
