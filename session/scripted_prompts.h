#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "session/user_prompts.h"

namespace kvx {

enum class PromptKind { Message, YesNo, OkCancel, YesNoCancel, Number, OpenFileName, SaveFileName };

// One prompt as it was put to the user.
struct AskedPrompt {
    PromptKind kind = PromptKind::Message;
    std::string text;  // message, question or number prompt
    MessageIcon icon = MessageIcon::None;
    std::string proposedName;  // save dialog
    std::string filter;        // file dialogs
    std::string defaultExtension;
    DefaultButton defaultButton = DefaultButton::Accept;  // two-way questions

    friend bool operator==(const AskedPrompt&, const AskedPrompt&) = default;
};

// Answers prompts from a script and records every prompt it was given, so a
// user procedure runs without a screen. Messages need no answer. A question
// finds the next scripted answer, which must be of its kind; when the script
// is empty or the next answer is of another kind, the question is declined
// (No, Cancel, no number, no file), the answer stays queued and the prompt is
// counted as unexpected. A three-way question declined so is cancelled.
class ScriptedPrompts : public UserPrompts {
  public:
    void AnswerYesNo(bool yes);
    void AnswerOkCancel(bool ok);
    void AnswerYesNoCancel(YesNoCancel answer);
    void AnswerNumber(std::optional<double> number);
    void AnswerOpenFileName(std::optional<std::string> path);
    void AnswerSaveFileName(std::optional<std::string> path);

    void ShowMessage(const std::string& text, MessageIcon icon) override;
    using UserPrompts::AskOkCancel;
    using UserPrompts::AskYesNo;
    bool AskYesNo(const std::string& text, MessageIcon icon, DefaultButton defaultButton) override;
    bool AskOkCancel(const std::string& text, MessageIcon icon,
                     DefaultButton defaultButton) override;
    YesNoCancel AskYesNoCancel(const std::string& text, MessageIcon icon) override;
    std::optional<double> AskNumber(const std::string& prompt) override;
    std::optional<std::string> AskOpenFileName(const std::string& filter,
                                               const std::string& defaultExtension) override;
    std::optional<std::string> AskSaveFileName(const std::string& proposedName,
                                               const std::string& filter,
                                               const std::string& defaultExtension) override;

    const std::vector<AskedPrompt>& Asked() const { return asked_; }
    std::size_t UnexpectedCount() const { return unexpected_; }
    std::size_t UnusedAnswers() const { return answers_.size(); }

  private:
    struct Answer {
        PromptKind kind;
        bool accepted;  // Yes, OK, or a number / file name given
        double number;
        std::string path;
        YesNoCancel threeWay = YesNoCancel::Cancel;
    };

    // Records the prompt and takes the next answer when it is of its kind.
    std::optional<Answer> Take(AskedPrompt prompt);

    std::deque<Answer> answers_;
    std::vector<AskedPrompt> asked_;
    std::size_t unexpected_ = 0;
};

}  // namespace kvx
