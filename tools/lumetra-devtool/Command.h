#pragma once

#include <QStringList>

#include <functional>

namespace devtool {

// A subcommand: its name, a one-line summary, and a function that gets the arguments after
// the name and returns the exit code. Each subcommand's source file registers itself:
//     static devtool::Registration registration{"name", "summary", run};
struct Command {
    QString name;
    QString summary;
    std::function<int(const QStringList& arguments)> run;
};

QList<Command>& commands();

struct Registration {
    Registration(const char* name, const char* summary, std::function<int(const QStringList&)> run);
};

} // namespace devtool
