// The bare side of the window benchmarks: a small Qt program of its own that
// shows one window (a line edit in a window of the login window's size,
// titled by its first argument, "bare" by default) and nothing else. It
// links Qt's widgets and nothing of the client, so its start and its idle
// are what any Qt program costs.
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bare"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLineEdit(&window));
    window.resize(420, 560);
    window.show();
    return app.exec();
}
