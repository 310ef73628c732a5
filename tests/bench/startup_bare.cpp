// qelt-bench-bare-start: the start-up baseline, a bare Qt Widgets program
// that shows one plain window of the given size (--size WxH) and ends once
// it has been shown and closed.
#include "firstshow.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QSize size(640, 480);
    const QStringList args = QApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--size"));
    if (at >= 0 && at + 1 < args.size()) {
        const QStringList parts = args.at(at + 1).split(QLatin1Char('x'));
        if (parts.size() == 2)
            size = QSize(parts.at(0).toInt(), parts.at(1).toInt());
    }
    QLabel window(QStringLiteral("Hello"));
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(size);
    closeAfterFirstPaint(&window);
    window.show();
    return app.exec();
}
