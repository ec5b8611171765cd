/*
 * Builds a bash completion script as text from the command table (CommandDescriptions) and the
 * option table (OptionsOf), so the script follows what those tables hold. Each command's synopsis
 * is parsed for its first plain argument, which decides whether its arguments complete to
 * configuration files, parameter keys, writable keys with "=", or nothing; each option's value
 * name decides what its value completes to. The helpers write bash case branches, which
 * CompletionScript places between fixed raw-string parts in a set order: option values, option
 * names per command, command names, then arguments. The generated _kvxctl finds the command word
 * by skipping options and their values, with the same value-option pattern used twice.
 */
#include "cli/completion_script.h"

#include <algorithm>
#include <sstream>
#include <string_view>
#include <vector>

#include "cli/command_table.h"
#include "cli/options.h"
#include "model/param_list.h"

namespace kvx::cli {
namespace {

// What a command's arguments or an option's value name, for completion.
enum class Completes {
    // Reply turns this into ":", so the shell leaves COMPREPLY empty.
    Nothing,
    ConfigFiles,   // FILE.qcf
    Files,         // FILE
    // The script runs "kvxctl ports" while the word is empty or under /dev and falls back to files
    // when that yields nothing.
    Ports,         // PATH: kvxctl's own list of ports, or any file
    Keys,          // KEY...
    // The key is completed with "=" appended and no trailing space, so the value is typed right
    // after it.
    WritableKeys,  // KEY=VALUE...: the key and "="
};

// The first argument the synopsis names ("show FILE.qcf": FILE.qcf), past
// the options and their values ("read [-o FILE.qcf]": none); empty when none.
std::string_view FirstArgument(std::string_view synopsis) {
    // Splits at single blanks; the loop ends when blank reaches the size and start moves past it.
    std::vector<std::string_view> words;
    for (std::size_t start = 0; start < synopsis.size();) {
        const std::size_t blank = std::min(synopsis.find(' ', start), synopsis.size());
        words.push_back(synopsis.substr(start, blank - start));
        start = blank + 1;
    }
    // words[0] is the command's name.
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string_view word = words[i];
        if (word.starts_with('[')) {
            word.remove_prefix(1);
        }
        // "[--first N]" splits into "[--first" and "N]": the option word lacks "]", so "N]" is its
        // value and is skipped; "[--json]" closes itself and takes no value. Trace for "read [-o
        // FILE.qcf]": "[-o" takes "FILE.qcf]" as its value, nothing is left, and the result is
        // empty.
        if (word.starts_with('-')) {
            // An option not closed by "]" is followed by its value.
            const bool valueFollows = !words[i].ends_with(']') && i + 1 < words.size() &&
                                      !words[i + 1].starts_with('-') &&
                                      !words[i + 1].starts_with('[');
            i += valueFollows ? 1 : 0;
            continue;
        }
        // Strips the "..." of a repeated argument and the "]" of an optional one: "KEY..." gives
        // "KEY", and report's "[FILE.qcf]" gives "FILE.qcf", so it still completes configuration
        // files.
        while (word.ends_with('.') || word.ends_with(']')) {
            word.remove_suffix(1);
        }
        return word;
    }
    return {};
}

// Exact matches only: "MA" (loop-test), "COMMAND" (help) or "read" (modbus) give Nothing, so those
// commands get no argument branch.
Completes ArgumentsOf(const CommandDescription& command) {
    const std::string_view argument = FirstArgument(command.synopsis);
    if (argument == "KEY=VALUE") {
        return Completes::WritableKeys;
    }
    if (argument == "KEY") {
        return Completes::Keys;
    }
    return argument.ends_with(".qcf") ? Completes::ConfigFiles : Completes::Nothing;
}

// Any other value name, such as N or TEXT, completes to nothing.
Completes ValueOf(const OptionDescription& option) {
    if (option.valueName == "FILE") {
        return Completes::Files;
    }
    if (option.valueName == "PATH") {
        return Completes::Ports;
    }
    return option.valueName == "KEY=VALUE" ? Completes::WritableKeys : Completes::Nothing;
}

// An option always followed by its value: one with an optional value only
// takes the next word when it is a poll address.
bool NeedsValue(const OptionDescription& option) {
    // A value name in brackets, such as "[N]", leaves the option out of the value branches and out
    // of ValueOptionsPattern, so the script treats the word after it as a command or argument.
    return !option.valueName.empty() && !option.valueName.starts_with('[');
}

// "--port|-p": a case pattern for the option's names.
std::string Pattern(const OptionDescription& option) {
    std::string pattern(option.name);
    // '\0' means there is no short form; otherwise "|-p" makes a second alternative in the case
    // pattern.
    if (option.shortName != '\0') {
        pattern += std::string("|-") + option.shortName;
    }
    return pattern;
}

// Keys in DescribeParameters' order, separated by blanks and quoted in the script as one compgen
// -W word list, so a key containing a blank would complete as two words.
std::string Keys(bool writableOnly) {
    std::string keys;
    for (const ParamInfo& info : DescribeParameters()) {
        if (info.writable || !writableOnly) {
            keys += (keys.empty() ? "" : " ") + info.key;
        }
    }
    return keys;
}

// The shell lines that fill COMPREPLY with what `completes` names, for $cur.
std::string Reply(Completes completes) {
    switch (completes) {
        case Completes::ConfigFiles:
            // -X '!*.qcf' drops every name not ending in .qcf; the helper adds directories
            // afterwards so one can still go down into them.
            return "_kvxctl_reply files -X '!*.qcf'";
        case Completes::Files:
            return "_kvxctl_reply files";
        case Completes::Ports:
            return "_kvxctl_reply ports";
        case Completes::Keys:
            return "_kvxctl_reply words \"" + Keys(false) + "\"";
        case Completes::WritableKeys:
            // -S = appends "=", and the helper then turns off the trailing space.
            return "_kvxctl_reply words \"" + Keys(true) + "\" -S =";
        case Completes::Nothing:
            break;
    }
    // ":" is the shell's no-op: it keeps the case branch valid while COMPREPLY stays empty.
    return ":";
}

// One line per option that needs a value, e.g. "--port|-p) _kvxctl_reply ports ;;", placed inside
// the script's "case $option in".
void WriteValueCases(std::ostream& out) {
    for (const OptionDescription& option : OptionsOf()) {
        if (NeedsValue(option)) {
            out << "            " << Pattern(option) << ") " << Reply(ValueOf(option)) << " ;;\n";
        }
    }
}

// A branch per command with its own options, then a "*)" branch, taken with no command or an
// unknown one, holding the options OptionsOf gives with no name.
void WriteOptionCases(std::ostream& out) {
    for (const CommandDescription& command : CommandDescriptions()) {
        out << "            " << command.name << ") options=\"";
        std::string_view separator;
        for (const OptionDescription& option : OptionsOf(command.name)) {
            out << separator << option.name;
            separator = " ";
        }
        out << "\" ;;\n";
    }
    out << "            *) options=\"";
    std::string_view separator;
    for (const OptionDescription& option : OptionsOf()) {
        out << separator << option.name;
        separator = " ";
    }
    out << "\" ;;\n";
}

// A command whose arguments complete to nothing gets no branch; the case then matches nothing and
// COMPREPLY stays empty.
void WriteArgumentCases(std::ostream& out) {
    for (const CommandDescription& command : CommandDescriptions()) {
        const Completes arguments = ArgumentsOf(command);
        if (arguments != Completes::Nothing) {
            out << "            " << command.name << ") " << Reply(arguments) << " ;;\n";
        }
    }
}

// E.g. "--port|-p|--count"; used both to tell that the previous word awaits a value and to skip an
// option with its value while the command word is sought.
std::string ValueOptionsPattern() {
    std::string pattern;
    for (const OptionDescription& option : OptionsOf()) {
        if (NeedsValue(option)) {
            pattern += (pattern.empty() ? "" : "|") + Pattern(option);
        }
    }
    return pattern;
}

// Offered while no command word has been found yet.
std::string CommandNames() {
    std::string names;
    for (const CommandDescription& command : CommandDescriptions()) {
        names += (names.empty() ? "" : " ") + std::string(command.name);
    }
    return names;
}

}  // namespace

// The last line of the text registers _kvxctl for kvxctl, so the script takes effect when bash
// sources it.
std::string CompletionScript() {
    std::ostringstream out;
    out << R"sh(# bash completion for kvxctl, made from its command and option tables.

# Fills COMPREPLY for $cur: "words LIST [compgen options]", "files [compgen
# options]" (directories too, to go down into) or "ports" (kvxctl's list of
# serial ports while the word is empty or under /dev, else files).
_kvxctl_reply() {
    local kind=$1
    shift
    case $kind in
        words)
            local words=$1
            shift
            mapfile -t COMPREPLY < <(compgen -W "$words" "$@" -- "$cur")
            [[ $* == *-S* ]] && compopt -o nospace 2>/dev/null
            ;;
        ports)
            if [[ -z $cur || $cur == /dev/* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "$(kvxctl ports 2>/dev/null)" -- "$cur")
            fi
            ((${#COMPREPLY[@]})) || _kvxctl_reply files
            ;;
        files)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f "$@" -- "$cur"; compgen -d -- "$cur")
            ;;
    esac
}

_kvxctl() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command= option= options= i
    COMPREPLY=()
    # bash splits --name=VALUE at "=": the name is the word before it.
    if [[ $cur == = ]]; then
        option=$prev cur=
    elif [[ $prev == = ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    else
        case $prev in
            )sh"
        << ValueOptionsPattern() << R"sh() option=$prev ;;
        esac
    fi
    # The command: the first word that is neither an option nor its value.
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            )sh"
        << ValueOptionsPattern() << R"sh()
                [[ ${COMP_WORDS[i + 1]} == = ]] && ((i++))
                ((i++))
                ;;
            -* | =) ;;
            *)
                command=${COMP_WORDS[i]}
                break
                ;;
        esac
    done
    if [[ -n $option ]]; then
        # A parameter's value after KEY= is typed, not completed.
        case $option in
)sh";
    // The branch for a word that is an option's value; the fixed text after it returns, so such a
    // word never reaches option or command completion.
    WriteValueCases(out);
    out << R"sh(        esac
        return 0
    fi
    if [[ $cur == -* ]]; then
        case $command in
)sh";
    // Reached only when the word begins with "-"; the branch chosen sets $options, which the fixed
    // text then completes.
    WriteOptionCases(out);
    out << R"sh(        esac
        _kvxctl_reply words "$options"
        return 0
    fi
    if [[ -z $command ]]; then
        _kvxctl_reply words ")sh"
        << CommandNames() << R"sh("
        return 0
    fi
    case $command in
)sh";
    // Last: a word that is neither an option, an option's value nor the command is the command's
    // argument.
    WriteArgumentCases(out);
    out << R"sh(    esac
    return 0
}
complete -F _kvxctl kvxctl
)sh";
    return out.str();
}

}  // namespace kvx::cli
