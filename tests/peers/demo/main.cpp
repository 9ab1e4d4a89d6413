// Makes the demo workspace (on the first run; kept afterwards) and prints where it is:
//   quor_demo_workspace [folder]     default: $XDG_DATA_HOME/quor-demo or ~/.local/share/quor-demo
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

#include "tcDemoWorkspace.h"

int main(int argc, char** argv)
{
    QCoreApplication lcApp(argc, argv);
    const QStringList lcArgs = lcApp.arguments();
    if (lcArgs.size() > 2 || (lcArgs.size() == 2 && lcArgs[1].startsWith('-')))
    {
        std::fprintf(stderr, "usage: quor_demo_workspace [folder]\n");
        return 2;
    }
    tcDemoWorkspace lcDemo(lcArgs.size() == 2 ? lcArgs[1] : tcDemoWorkspace::defaultFolder());
    // The workspace is the user's data: never inside the source tree.
    const QString lcSource = QDir::cleanPath(QStringLiteral(QUOR_SOURCE_DIR));
    if (lcDemo.folder() == lcSource || lcDemo.folder().startsWith(lcSource + "/"))
    {
        std::fprintf(stderr, "quor_demo_workspace: %s lies in the source tree; choose a folder of your own\n",
                     qPrintable(lcDemo.folder()));
        return 2;
    }
    if (!lcDemo.create())
    {
        std::fprintf(stderr, "quor_demo_workspace: %s\n", qPrintable(lcDemo.errorString()));
        return 1;
    }
    for (const QString& lcFile : lcDemo.writtenFiles())
        std::printf("written %s\n", qPrintable(lcFile));
    std::printf("%s\n", qPrintable(lcDemo.folder()));
    return 0;
}
