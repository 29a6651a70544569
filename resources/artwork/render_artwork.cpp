// Renders one SVG source of the artwork to the embedded PNG or JPEG at its pixel size.
// Usage: render_artwork source.svg target.(png|jpg) width height
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: render_artwork source.svg target width height\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid())
        return 1;
    const QString target = QString::fromLocal8Bit(argv[2]);
    const bool jpeg = target.endsWith(QStringLiteral(".jpg"));
    QImage image(std::atoi(argv[3]), std::atoi(argv[4]), jpeg ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    image.fill(jpeg ? Qt::white : Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image.save(target, nullptr, jpeg ? 90 : -1) ? 0 : 1;
}
