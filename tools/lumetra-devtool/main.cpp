/*
 * Keeps the list of commands and runs the one named by the first argument. Each command's file
 * adds itself through a static Registration object, so the list is filled before main starts. main
 * creates the application, takes the name off the arguments and returns the command's own status;
 * an unknown name prints the help and returns 2.
 */
#include "Command.h"

#include "platform/store/StoreError.h"

#include <QApplication>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace devtool {

// A function-local static is built on first use, so registrations in other files work whatever
// order their static objects are initialised in.
QList<Command>& commands() {
    static QList<Command> all;
    return all;
}

Registration::Registration(const char* name, const char* summary,
                           std::function<int(const QStringList&)> run) {
    commands().append({QString::fromUtf8(name), QString::fromUtf8(summary), std::move(run)});
}

} // namespace devtool

namespace {

int help() {
    QTextStream out(stdout);
    out << "usage: lumetra-devtool <command> [arguments]\n\ncommands:\n";
    // Sorts a copy, leaving the registered list as it is.
    auto all = devtool::commands();
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    // The width -16 pads names on the right so the summaries line up; longer names aren't cut.
    out << QStringLiteral("  %1 %2\n")
               .arg(QStringLiteral("help"), -16)
               .arg(QStringLiteral("list the commands"));
    for (const auto& command : all)
        out << QStringLiteral("  %1 %2\n").arg(command.name, -16).arg(command.summary);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // Widgets-based commands need a GUI application; the rest run offscreen happily too.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Read from QApplication, which has already removed the options Qt handles itself, such as
    // -platform.
    QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.first() == u"help" || arguments.first() == u"--help" ||
        arguments.first() == u"-h")
        return help();
    const QString name = arguments.takeFirst();
    // The first match returns, so with a duplicate name the earlier registration wins.
    for (const auto& command : devtool::commands())
        if (command.name == name) {
            try {
                return command.run(arguments);
            } catch (const platform::StoreError& error) {
                // A read of a library that failed, in a command that had nothing more to say.
                QTextStream(stderr)
                    << "lumetra-devtool " << name << ": " << error.message() << '\n';
                return 1;
            }
        }
    QTextStream(stderr) << "lumetra-devtool: unknown command '" << name << "'\n";
    help();
    return 2;
}
