/*
 * Queues scripted answers and serves questions from the front through Take, which records every
 * prompt first and hands out an answer only when its kind matches the question's. Each Ask method
 * turns a missing or declined answer into its kind's decline value.
 */
#include "session/scripted_prompts.h"

#include <utility>

namespace kvx {

void ScriptedPrompts::AnswerYesNo(bool yes) {
    answers_.push_back({PromptKind::YesNo, yes, 0.0, {}});
}

void ScriptedPrompts::AnswerOkCancel(bool ok) {
    answers_.push_back({PromptKind::OkCancel, ok, 0.0, {}});
}

void ScriptedPrompts::AnswerYesNoCancel(YesNoCancel answer) {
    // accepted is true for Yes and No alike; AskYesNoCancel reads threeWay, not accepted.
    answers_.push_back({PromptKind::YesNoCancel, answer != YesNoCancel::Cancel, 0.0, {}, answer});
}

void ScriptedPrompts::AnswerNumber(std::optional<double> number) {
    // nullopt scripts a cancelled prompt; the stored 0.0 is never returned, since AskNumber checks
    // accepted first.
    answers_.push_back({PromptKind::Number, number.has_value(), number.value_or(0.0), {}});
}

void ScriptedPrompts::AnswerOpenFileName(std::optional<std::string> path) {
    answers_.push_back({PromptKind::OpenFileName, path.has_value(), 0.0, path.value_or("")});
}

void ScriptedPrompts::AnswerSaveFileName(std::optional<std::string> path) {
    answers_.push_back({PromptKind::SaveFileName, path.has_value(), 0.0, path.value_or("")});
}

std::optional<ScriptedPrompts::Answer> ScriptedPrompts::Take(AskedPrompt prompt) {
    const PromptKind kind = prompt.kind;
    // Recorded before the kind check, so unexpected questions also appear in Asked.
    asked_.push_back(std::move(prompt));
    // A mismatch keeps the front answer: after AnswerYesNo, an AskOkCancel returns false and the
    // YesNo answer waits for the next YesNo question.
    if (answers_.empty() || answers_.front().kind != kind) {
        ++unexpected_;
        return std::nullopt;
    }
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

void ScriptedPrompts::ShowMessage(const std::string& text, MessageIcon icon) {
    // Messages never consume an answer or count as unexpected.
    asked_.push_back({PromptKind::Message, text, icon, {}, {}, {}});
}

bool ScriptedPrompts::AskYesNo(const std::string& text, MessageIcon icon,
                               DefaultButton defaultButton) {
    const auto answer = Take({PromptKind::YesNo, text, icon, {}, {}, {}, defaultButton});
    // An unexpected question reads as No.
    return answer && answer->accepted;
}

bool ScriptedPrompts::AskOkCancel(const std::string& text, MessageIcon icon,
                                  DefaultButton defaultButton) {
    const auto answer = Take({PromptKind::OkCancel, text, icon, {}, {}, {}, defaultButton});
    return answer && answer->accepted;
}

YesNoCancel ScriptedPrompts::AskYesNoCancel(const std::string& text, MessageIcon icon) {
    const auto answer = Take({PromptKind::YesNoCancel, text, icon, {}, {}, {}});
    return answer ? answer->threeWay : YesNoCancel::Cancel;
}

std::optional<double> ScriptedPrompts::AskNumber(const std::string& prompt) {
    const auto answer = Take({PromptKind::Number, prompt, MessageIcon::None, {}, {}, {}});
    if (!answer || !answer->accepted) {
        return std::nullopt;
    }
    return answer->number;
}

std::optional<std::string> ScriptedPrompts::AskOpenFileName(const std::string& filter,
                                                            const std::string& defaultExtension) {
    const auto answer =
        Take({PromptKind::OpenFileName, {}, MessageIcon::None, {}, filter, defaultExtension});
    if (!answer || !answer->accepted) {
        return std::nullopt;
    }
    return answer->path;
}

std::optional<std::string> ScriptedPrompts::AskSaveFileName(const std::string& proposedName,
                                                            const std::string& filter,
                                                            const std::string& defaultExtension) {
    const auto answer = Take(
        {PromptKind::SaveFileName, {}, MessageIcon::None, proposedName, filter, defaultExtension});
    if (!answer || !answer->accepted) {
        return std::nullopt;
    }
    return answer->path;
}

}  // namespace kvx
