/*
 * Builds kvxctl's roff manual page as one string from the command descriptions, the option table,
 * the exit-status table and the tool version. ManualPage writes the fixed header sections, then
 * one subsection per command through WriteCommand, which lists only that command's own options.
 * After that come the options that every command takes, the environment variables and the exit
 * statuses. All table text passes through RoffText. Help paragraphs go through Paragraph first, so
 * that terminal line breaks become spaces before escaping.
 */
#include "cli/manual_page.h"

#include <sstream>
#include <vector>

#include "cli/command_table.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "model/ansi_codec.h"
#include "model/tool_identity.h"

namespace kvx::cli {
namespace {

// A help text's lines are wrapped for a terminal; man wraps them itself.
std::string Paragraph(std::string_view text) {
    std::string joined(text);
    for (char& c : joined) {
        // Newlines become spaces before RoffText runs, so its after-a-newline guard never applies
        // here. Only a dot or apostrophe that opens the whole paragraph is guarded.
        c = c == '\n' ? ' ' : c;
    }
    return RoffText(joined);
}

// "-p, --port PATH" in bold and italics, as a tagged paragraph's tag.
void WriteOption(std::ostream& out, const OptionDescription& option) {
    out << ".TP\n";
    // A '\0' short name means the option has only a long form, so the "-x, " prefix is left out.
    if (option.shortName != '\0') {
        out << "\\fB\\-" << option.shortName << "\\fR, ";
    }
    out << "\\fB" << RoffText(option.name) << "\\fR";
    if (!option.valueName.empty()) {
        out << " \\fI" << RoffText(option.valueName) << "\\fR";
    }
    out << '\n' << Paragraph(option.help) << '\n';
}

void WriteCommand(std::ostream& out, const CommandDescription& command) {
    out << ".SS \"kvxctl " << RoffText(command.synopsis) << "\"\n"
        << Paragraph(command.text) << '\n';
    // first stays true until the command's own option appears. So the "Its own options" heading
    // and its .RS/.RE indent pair are written only for commands that have one. Options for every
    // command are listed once, under OPTIONS.
    bool first = true;
    for (const OptionDescription& option : OptionsOf(command.name)) {
        if (option.forEveryCommand) {
            continue;
        }
        if (first) {
            out << ".PP\nIts own options:\n.RS\n";
            first = false;
        }
        WriteOption(out, option);
    }
    if (!first) {
        out << ".RE\n";
    }
}

}  // namespace

std::string RoffText(std::string_view text) {
    std::string roff;
    for (const char c : text) {
        // A backslash becomes \e, roff's printable backslash. A '-' becomes \-, so "--port" is
        // written "\-\-port" and man shows real minus signs.
        if (c == '\\') {
            roff += "\\e";
        } else if (c == '-') {
            roff += "\\-";
        } else {
            roff += c;
        }
        // After a line break, a dot or an apostrophe would start a request.
        if (c == '\n') {
            // \& is a zero-width character, so the next line begins with it rather than with a dot
            // or apostrophe.
            roff += "\\&";
        }
    }
    // Applies the same guard to the very first character, since the text may land at the start of
    // an output line.
    return (roff.starts_with('.') || roff.starts_with('\'')) ? "\\&" + roff : roff;
}

std::string ManualPage() {
    std::ostringstream out;
    // The date field of .TH is left empty, and the fourth field carries the tool name and version.
    out << ".TH KVXCTL 1 \"\" \"kvxctl " << kToolVersion << "\" \"User Commands\"\n"
        << ".SH NAME\nkvxctl \\- configure KVX\\-2208 HART\\-to\\-Modbus gateways from a shell\n"
        << ".SH SYNOPSIS\n.B kvxctl\n.I command\n[\\fIoptions\\fR] [\\fIarguments\\fR]\n"
        << ".br\n.B kvxctl\n.I command\n.B \\-\\-help\n"
        << ".SH DESCRIPTION\n"
        << "kvxctl talks HART, through a HART modem on a serial port, to KVX\\-2208 "
           "HART\\-to\\-Modbus gateways, with the same engine, parameters and configuration "
           "files as the window, kvxcfg(1). Every parameter has a stable key "
           "(\\fBkvxctl params\\fR); values are typed as on the window's pages, list items "
           "by their text. Data goes to standard output (as JSON with \\fB\\-\\-json\\fR), "
           "progress and the log to standard error. A file name of \\fB\\-\\fR is standard "
           "input or output.\n"
        << ".SH COMMANDS\n";
    for (const CommandDescription& command : CommandDescriptions()) {
        WriteCommand(out, command);
    }
    out << ".SH OPTIONS\nOptions take \\fB\\-\\-name\\fR \\fIVALUE\\fR or "
           "\\fB\\-\\-name\\fR=\\fIVALUE\\fR; \\fB\\-\\-\\fR ends them. Every command takes "
           "these:\n";
    for (const OptionDescription& option : OptionsOf()) {
        if (option.forEveryCommand) {
            WriteOption(out, option);
        }
    }
    out << ".SH ENVIRONMENT\n"
        << ".TP\n.B KVX_PORT\nThe serial port when no \\fB\\-\\-port\\fR is given.\n"
        << ".TP\n.B " << AnsiCodec::kEnvironmentVariable
        << "\nThe code page of the device's and the files' texts (GBK when it is unset or "
           "unknown).\n"
        << ".SH EXIT STATUS\n";
    // Each exit status becomes a tagged paragraph, with the number in bold as the tag and its
    // meaning as the body.
    for (const ExitStatusMeaning& each : kExitStatusMeanings) {
        out << ".TP\n.B " << each.status << '\n' << RoffText(each.meaning) << '\n';
    }
    out << ".SH SEE ALSO\n.BR kvxcfg (1),\n.BR kvx\\-gateway\\-sim (1)\n";
    return out.str();
}

}  // namespace kvx::cli
