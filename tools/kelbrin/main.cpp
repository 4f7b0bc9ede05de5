// kelbrin: removes the Firebird server that the product installed (console).

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "tools/kelbrin/Kelbrin.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream in(stdin);
    TProcessRunner runner;
    return Kelbrin::Main(runner, DatabaseTools::RegisteredFirebirdInstanceDir(), out, in);
}
