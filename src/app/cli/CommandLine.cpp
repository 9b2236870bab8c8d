// SPDX-License-Identifier: MIT
#include "app/cli/CommandLine.h"

#include <string_view>

#include "app/Version.h"
#include "app/cli/Duration.h"

namespace wakecup::cli {

namespace {

// Sorts the program's arguments into start options and commands, and turns a command into a
// Command or a UsageError. isCommandLine looks at the first argument alone to tell the two apart;
// checkStartOptions then suits the one kind and parseCommandLine the other. Nothing is printed or
// run here: errors and texts go back to the caller. What the user typed passes through displayed()
// before it enters a message, and the messages keep to the patterns in TextCatalogue.cpp so that
// they can be translated.
bool isHelp(std::string_view argument) {
    return argument == "--help" || argument == "-h";
}

// The verb goes in unescaped because callers pass it only after it has equalled a known word; the
// argument can hold anything and is escaped.
UsageError unexpected(std::string_view verb, std::string_view argument) {
    return {"unexpected argument \"" + displayed(argument) + "\" after " + std::string(verb)};
}

// Finds the table entry for an option written with one dash or two, or null when there is none.
// The pointer leads into kStartOptions, so the caller does not own it. The whole rest of the
// argument has to equal the name, so "--name=value" does not match an option called "name".
const StartOption* startOption(std::string_view argument) {
    if (argument.size() < 2 || argument.front() != '-') {
        return nullptr;
    }
    // `argument` is a view passed by value, so dropping the dashes leaves the caller's string
    // alone. Two at most are dropped: "---name" becomes "-name".
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    for (const auto& option : kStartOptions) {
        if (argument == option.name) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

// Makes typed text fit for one line of a message between double quotes. Quotes and backslashes get
// a backslash of their own, so a typed backslash followed by n shows as \\n and cannot be mistaken
// for a line break, which shows as \n.
std::string displayed(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        // Plain char may be signed, and then a byte such as 0xc3 would be negative: it would pass
        // the test for being below 0x20 and give an index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
            case '\\':
                out += '\\';
                out += c;
                break;
            default:
                // Control characters without a short form become two hex digits: 0x1b gives 1 from
                // the high half and b from the low half, so \x1b. Bytes from 0x80 up are left as
                // they are, which keeps UTF-8 letters readable.
                if (byte < 0x20 || byte == 0x7f) {
                    out += "\\x";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xf];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// Returns the message for the first mistake, or nullopt when every option is known and has its
// value. An empty list is accepted.
std::optional<std::string> checkStartOptions(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto* option = startOption(arguments[i]);
        if (option == nullptr) {
            return "unknown option \"" + displayed(arguments[i]) + "\"";
        }
        // The ++i steps over the option's value, and runs only for an option that takes one. The
        // value itself is not examined, so it may begin with a dash. If the option came last, i
        // now equals the size, which is why the message reads arguments[i - 1]: with one argument,
        // i goes from 0 to 1 and the option is at 0.
        if (option->takesValue && ++i == arguments.size()) {
            return "option \"" + displayed(arguments[i - 1]) + "\" needs a value";
        }
    }
    return std::nullopt;
}

// With no arguments the answer is false, which leaves the plain start of the program to the
// caller.
bool isCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return false;
    }
    const std::string& first = arguments.front();
    // An empty first argument counts as a command, so that parseCommandLine can refuse it as
    // unknown; testing for it also has to come before front(), which an empty string does not
    // allow. Other words that begin with a dash are left to checkStartOptions.
    return isHelp(first) || first == "--version" || first.empty() || first.front() != '-';
}

// An untouched Command is the answer to a request for help, so each branch sets the verb before it
// returns a command of its own. The first mistake found ends the parsing.
std::variant<Command, UsageError> parseCommandLine(const std::vector<std::string>& arguments) {
    Command command;
    if (arguments.empty() || isHelp(arguments.front()) || arguments.front() == "help") {
        return command;
    }
    const std::string& verb = arguments.front();
    if (verb == "--version") {
        if (arguments.size() > 1) {
            return unexpected(verb, arguments[1]);
        }
        command.verb = Verb::version;
        return command;
    }
    // The list has at least one element here, since the empty one returned above, so begin() + 1
    // is valid; with a verb alone, `rest` is empty.
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    // Help wins over mistakes elsewhere on the line: "on 5x --help" shows the help, not an error
    // about 5x. For "while" a later --help may belong to the program to be run, as in "while -- ls
    // --help", so that branch looks at its first argument only.
    if (verb != "while") {
        for (const auto& argument : rest) {
            if (isHelp(argument)) {
                return command;
            }
        }
    }

    if (verb == "on") {
        command.verb = Verb::on;
        // The option and the duration may come in either order, and repeating --closed-lid changes
        // nothing. The order of the tests decides the message: "-5m" is reported as an unknown
        // option, and once a duration is set, any further word is unexpected, so "on 15m 2h" is
        // refused at 2h. Without a duration, `seconds` stays unset, which means no deadline.
        for (const auto& argument : rest) {
            if (argument == "--closed-lid") {
                command.closedLid = true;
            } else if (!argument.empty() && argument.front() == '-') {
                return UsageError{"unknown option \"" + displayed(argument) + "\" for on"};
            } else if (command.seconds) {
                return unexpected(verb, argument);
            } else if (const auto seconds = parseDuration(argument)) {
                command.seconds = seconds;
            } else {
                return UsageError{"\"" + displayed(argument) +
                                  "\" is not a duration (like 90s, 15m, 2h or 1h30m, up to 366 "
                                  "days)"};
            }
        }
        return command;
    }
    if (verb == "off" || verb == "toggle") {
        command.verb = verb == "off" ? Verb::off : Verb::toggle;
        if (!rest.empty()) {
            return unexpected(verb, rest.front());
        }
        return command;
    }
    if (verb == "status") {
        command.verb = Verb::status;
        // Repeating --json has no further effect; the first other argument ends the parsing with
        // an error.
        for (const auto& argument : rest) {
            if (argument != "--json") {
                return unexpected(verb, argument);
            }
            command.json = true;
        }
        return command;
    }
    if (verb == "while") {
        command.verb = Verb::whileRunning;
        // The number of leading arguments that are not part of the program: 1 when a "--" is
        // skipped, else 0.
        std::size_t first = 0;
        if (!rest.empty() && isHelp(rest.front())) {
            // The verb was already set to whileRunning, so the command is reset to the form that
            // stands for help.
            command = Command{};
            return command;
        }
        // Only the first "--" is dropped; whatever follows it is the program's, dashes included.
        // The "--" may be left out when the program's name does not begin with a dash: "while ls
        // -l" runs ls with -l.
        if (!rest.empty() && rest.front() == "--") {
            first = 1;
        } else if (!rest.empty() && !rest.front().empty() && rest.front().front() == '-') {
            return UsageError{"unknown option \"" + displayed(rest.front()) +
                              "\" for while (put -- before the command)"};
        }
        // The cast gives the signed type that iterator arithmetic uses. `first` is 1 only when
        // `rest` has an element, so the range is valid and at worst empty.
        command.program.assign(rest.begin() + static_cast<std::ptrdiff_t>(first), rest.end());
        // Covers "while" and "while --", which leave no program, and a program whose name is an
        // empty string. The test for an empty list has to come first, as front() needs an element.
        if (command.program.empty() || command.program.front().empty()) {
            return UsageError{
                "while needs a command to run: wakecup while -- COMMAND [ARGUMENT...]"};
        }
        return command;
    }
    // Both spellings give the same verb, while an error about a surplus argument repeats the one
    // that was typed.
    if (verb == "icon-colour" || verb == "icon-color") {
        command.verb = Verb::iconColour;
        // The count is checked before the value, so "icon-colour blue extra" complains about
        // extra, not blue. With no value, iconColour is left as it was, which tells a request to
        // show the setting from one to change it.
        if (rest.size() > 1) {
            return unexpected(verb, rest[1]);
        }
        if (!rest.empty()) {
            if (rest.front() != "automatic" && rest.front() != "light" && rest.front() != "dark") {
                return UsageError{"\"" + displayed(rest.front()) +
                                  "\" is not an icon colour (automatic, light or dark)"};
            }
            command.iconColour = rest.front();
        }
        return command;
    }
    if (verb == "autostart") {
        command.verb = Verb::autostart;
        if (rest.size() > 1) {
            return unexpected(verb, rest[1]);
        }
        if (!rest.empty()) {
            if (rest.front() != "on" && rest.front() != "off") {
                return UsageError{"\"" + displayed(rest.front()) + "\" is not on or off"};
            }
            // Kept as the word typed, now known to be "on" or "off"; without a word the field is
            // left alone and the command asks for the current state.
            command.autostart = rest.front();
        }
        return command;
    }
    // An empty first argument ends here too and is reported as unknown command "".
    return UsageError{"unknown command \"" + displayed(verb) + "\" (see wakecup --help)"};
}

std::string usageText() {
    return std::string(kUsageLine) +
           "\n"
           "\n"
           "With no command, starts wakecup in the tray, or opens the settings panel of the one\n"
           "already running. A command controls the running wakecup:\n"
           "\n"
           "  on [DURATION]         keep the computer awake, for DURATION (90s, 15m, 2h, 1h30m)\n"
           "                        or with no deadline\n"
           "  on --closed-lid [DURATION]\n"
           "                        keep it awake with the lid closed too\n"
           "  off                   let the computer sleep normally\n"
           "  toggle                move to the next mode, as a click on the cup does\n"
           "  status [--json]       show the mode, the time left and the tooltip\n"
           "  while -- COMMAND...   keep the computer awake while COMMAND runs, whatever else\n"
           "                        is asked meanwhile; exits with COMMAND's status\n"
           "  icon-colour [automatic|light|dark]\n"
           "                        show or set the cup's colour: automatic follows the panel;\n"
           "                        light suits dark panels, dark suits light ones\n"
           "  autostart [on|off]    show or set whether wakecup starts at login\n"
           "  --version             print the version\n"
           "\n"
           "Exit status: 0 done; 1 refused or failed (the reason is printed); 2 bad arguments;\n"
           "3 no wakecup running. For while: COMMAND's status (128+N when killed by signal N),\n"
           "125 when wakecup could not keep the computer awake (COMMAND is then not run),\n"
           "126 when COMMAND cannot be run, 127 when it is not found.\n";
}

// Ends with a newline, as usageText() does, so the caller need not add one.
std::string versionText() {
    return std::string("wakecup ") + kVersion + "\n";
}

}  // namespace wakecup::cli
