#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::fputs("qelt-pc-sim: not built yet\n", stderr);
    return 1;
}
