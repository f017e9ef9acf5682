#include "cli/Options.h"

#include "cli/Commands.h"

#include <algorithm>

namespace tessadorn::cli {

const std::vector<OptionRow>& optionTable() {
    static const std::vector<OptionRow> table = {
        {"help", "", "Show this help and exit.", "Show the help and exit.", {}, {}, "h"},
        {"version", "", "Show the version and exit."},
        {"port", "PATH",
         "The modem's serial device (default: the one USB serial adapter, else /dev/ttyS0), or "
         "rfc2217://HOST:PORT, tcp://HOST:PORT@RATE.",
         "The modem's serial device; by default the one USB serial adapter under\n"
         ".IR /dev/serial/by\\-id ,\nelse\n.IR /dev/ttyS0 .\n"
         "A modem behind ser2net on another computer:\n.BI rfc2217:// HOST : PORT\n"
         "(Telnet with COM\\-PORT\\-OPTION; the rate is set and searched on one connection), or\n"
         ".BI tcp:// HOST : PORT @ RATE\nfor a raw TCP port whose far end is fixed at\n.I RATE\n"
         "(tried at that rate only, never searched).\nSee README, \"Remote modems\", for keeping "
         "passwords off the network.",
         kOfferFiles},
        {"config-dir", "DIR", "Keep ntripcfg.txt and tessadorn.cfg in DIR (as tessadorn does).",
         "Keep the two files in DIR; by default beside the executable when one of them is there, "
         "else in\n.IR ~/.config/tessadorn .",
         kOfferFolders},
        {"json", "", "Write the result as one JSON document.",
         "Write the result as one JSON document on standard output: indented on a terminal, one "
         "line otherwise. Ports, bit rates and positions are numbers, yes/no values booleans, a "
         "\"null\" host is null; the fields of each command are under\n.BR \"JSON OUTPUT\" .\n"
         "No password is ever printed."},
        {"debug", "", "Write the debug output to stderr too.",
         "Write the debug output (every command) to standard error too; it always goes to\n"
         ".IR ~/.local/state/tessadorn/tessadorn.log ."},
        {"timeout", "SECONDS", "How long to look for the modem and read a table (default 60).",
         "How long to look for the modem and, for\n.B mountpoints\nand\n.BR connect ,\nto read "
         "the source table (default 60). It bounds the whole command (except\n.BR update ):\n"
         "past it the command ends with status 4, \"no answer within N s\"."},
        {"user", "U", "The user of a caster or an APN."},
        {"password", "P", "The password of a caster or an APN; - reads it from standard input.",
         "The password of a caster or an APN. A password on the command line is seen by every "
         "user in the process list: \\-\\-password\\-file takes the first line of FILE, and "
         "\\-\\-password \\- reads it from standard input (without echo on a terminal). The "
         "debug output and the log show the passwords they meet as ***."},
        {"password-file",
         "FILE",
         "The password: the first line of FILE (kept out of the process list).",
         {},
         kOfferFiles,
         "password"},
        {"ntrip", "V", "The caster's NTRIP version: 1, 2 or ibss.", {}, "1 2 ibss"},
        {"auth", "", "The caster needs authentication."},
        {"no-auth", "", "The caster needs no authentication."},
        {"index", "N", "The N-th caster of the list (1 first).",
         "The N-th caster of the list, 1 first, as\n.B casters\nlists them. The window lets two "
         "casters share a name; such a name alone is refused (\"Two casters are named Home "
         "(first.example:2101, second.example:2101); rename one in the window or with caster edit "
         "\\-\\-index N\"), with \\-\\-index it names one.\n.B caster edit \\-\\-index 2 "
         "Home2\nrenames the second caster to Home2; remove and use check that the N-th caster "
         "has the NAME given."},
        {"caster", "NAME", "The caster by name (default: the current one).", {}, kOfferCasters},
        {"near", "LAT,LON", "Nearest first from LAT,LON."},
        {"rate",
         "BAUD",
         "The modem's serial rate for the receiver.",
         {},
         "9600 19200 38400 57600 115200"},
        {"apn", "A", "The APN to download the update with (never stored)."},
        {"yes", "", "Do not ask: the cable is connected, the mountpoint may go without a position.",
         "The update's cable is in place (see\n.BR update );\nand a mountpoint that needs a "
         "position the modem cannot send is connected (see\n.BR connect )."},
        {"interval", "SECONDS", "A heartbeat line when nothing changed for SECONDS (default 60).",
         "The watch's heartbeat (see\n.BR \"WATCHING THE MODEM\" )."},
        {"prometheus", "FILE", "Keep the modem's metrics in FILE (node exporter text format).",
         "The watch's metrics file (see\n.BR \"WATCHING THE MODEM\" ).", kOfferFiles},
        {"secrets", "", "Export with the passwords.",
         "A profile written with its passwords, readable by its owner only."},
        {"check", "", "Say what differs, change nothing.",
         "A profile compared with the modem without changing it."},
        // For the shell's completion: what may follow the words given (see completions()).
        {"complete", "", "", {}, {}, {}, {}, true},
        // For the build: the manual page's commands and options, the completion script.
        {"manual-commands", "", "", {}, {}, {}, {}, true},
        {"manual-options", "", "", {}, {}, {}, {}, true},
        {"completion-script", "", "", {}, {}, {}, {}, true},
    };
    return table;
}

const OptionRow* optionNamed(std::string_view name) {
    for (const OptionRow& option : optionTable())
        if (option.name == name) return &option;
    return nullptr;
}

std::vector<std::string_view> verbsTaking(std::string_view name) {
    const OptionRow* option = optionNamed(name);
    const std::string_view given = option && !option->gives.empty() ? option->gives : name;
    std::vector<std::string_view> names;
    for (const Verb& verb : verbs())
        if (std::find(verb.options.begin(), verb.options.end(), given) != verb.options.end())
            names.push_back(verb.name);
    return names;
}

std::string optionHelp(const OptionRow& option) {
    std::string text(option.help);
    const auto takers = verbsTaking(option.name);
    if (takers.empty()) return text;
    if (!text.empty() && text.back() == '.') text.pop_back();
    for (std::size_t i = 0; i < takers.size(); ++i)
        text += std::string(i == 0 ? " (" : ", ") + std::string(takers[i]);
    return text + ").";
}

namespace {

// roff reads a dash as a hyphen; an option wants the minus sign.
std::string roffDashes(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '-') out += '\\';
        out += c;
    }
    return out;
}

std::string joinedOptionWords(bool (*pick)(const OptionRow&), std::string_view between) {
    std::string out;
    for (const OptionRow& option : optionTable())
        if (!option.hidden && pick(option)) {
            if (!out.empty()) out += between;
            out += "--" + std::string(option.name);
        }
    return out;
}

} // namespace

std::string optionManual() {
    std::string text;
    for (const OptionRow& option : optionTable()) {
        if (option.hidden) continue;
        const std::string name = "\\-\\-" + roffDashes(option.name);
        text += ".TP\n";
        if (!option.letter.empty())
            text += ".BR \\-" + std::string(option.letter) + " \", \" " + name + "\n";
        else if (option.value.empty())
            text += ".B " + name + "\n";
        else
            text += ".BI " + name + " \" " + std::string(option.value) + "\"\n";
        text += option.manual.empty() ? roffDashes(option.help) : std::string(option.manual);
        // The commands that take it, from the table of verbs.
        if (const auto takers = verbsTaking(option.name); !takers.empty()) {
            text += "\nFor ";
            for (std::size_t i = 0; i < takers.size(); ++i)
                text += std::string(i == 0                  ? ""
                                    : i + 1 < takers.size() ? ", "
                                                            : " and ") +
                        "\\fB" + roffDashes(takers[i]) + "\\fP";
            text += ".";
        }
        text += "\n";
    }
    return text;
}

std::string completionScript() {
    const auto withValue = [](const OptionRow& o) {
        return !o.value.empty() && o.offers != kOfferFolders;
    };
    const auto quiet = [](const OptionRow& o) { return !o.value.empty() && o.offers.empty(); };
    const auto files = [](const OptionRow& o) { return o.offers == kOfferFiles; };
    std::string script =
        "# bash completion for tessadornctl, written by tessadornctl --completion-script from its\n"
        "# table of options; the commands, their words and the caster names come from the program\n"
        "# itself (tessadornctl --complete WORDS...), with the caster list of --config-dir.\n"
        "_tessadornctl() {\n"
        "  local cur prev words cword\n"
        "  _init_completion || return\n"
        "  local config=() given=() i\n"
        "  for ((i = 1; i < cword; i++)); do\n"
        "    case ${words[i]} in\n"
        "      --config-dir) config=(--config-dir \"${words[i + 1]}\"); ((i++)); continue ;;\n"
        "      " +
        joinedOptionWords(withValue, " | ") +
        ") ((i++)); continue ;;\n"
        "      -*) continue ;;\n"
        "    esac\n"
        "    given+=(\"${words[i]}\")\n"
        "  done\n"
        "  case $prev in\n"
        "    " +
        joinedOptionWords(files, " | ") + ") _filedir; return ;;\n";
    for (const OptionRow& option : optionTable()) {
        if (option.hidden || option.value.empty() || option.offers.empty() ||
            option.offers == kOfferFiles)
            continue;
        script += "    --" + std::string(option.name) + ") ";
        if (option.offers == kOfferFolders)
            script += "_filedir -d; return ;;\n";
        else if (option.offers == kOfferCasters)
            script += "local IFS=$'\\n'\n      COMPREPLY=($(compgen -W \"$(tessadornctl "
                      "\"${config[@]}\" --complete -- caster use 2>/dev/null)\" -- \"$cur\"))\n"
                      "      return ;;\n";
        else
            script += "COMPREPLY=($(compgen -W \"" + std::string(option.offers) +
                      "\" -- \"$cur\")); return ;;\n";
    }
    script += "    " + joinedOptionWords(quiet, " | ") +
              ") return ;;\n"
              "  esac\n"
              "  if [[ $cur == -* ]]; then\n"
              "    COMPREPLY=($(compgen -W \"" +
              joinedOptionWords([](const OptionRow&) { return true; }, " ") +
              "\" -- \"$cur\"))\n"
              "    return\n"
              "  fi\n"
              "  local IFS=$'\\n'\n"
              "  COMPREPLY=($(compgen -W \"$(tessadornctl \"${config[@]}\" --complete -- "
              "\"${given[@]}\" 2>/dev/null)\" -- \"$cur\"))\n"
              "} && complete -F _tessadornctl tessadornctl\n";
    return script;
}

} // namespace tessadorn::cli
