/*
 * Shows a webcam preview, has its frames decoded for barcodes off the main thread, and hands each
 * ISBN to a callback unless it was seen moments before. Frames go from the video sink to
 * FrameDecoder, then to take_barcode_reading, which filters repeats and gives the visual answer.
 * build_isbn_camera must come first; start_camera makes the multimedia objects once and a new
 * QCamera at each start. From the first start on, the connected handlers keep the address of the
 * IsbnCamera, so it must stay where it is and outlive its frame.
 */
#include "tools/isbn_camera.h"

#include "platform/background.h"
#include "platform/dialogs.h"

#include <QCamera>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoSink>
#include <QVideoWidget>

namespace {

// Shared by the whole program and kept across stops and starts, with one entry for each distinct
// ISBN.
QHash<QString, qint64> last_read; // ISBN -> when it was last taken, in ms

void show_frame_colour(QFrame* frame, const QString& colour)
{
    frame->setStyleSheet(QStringLiteral("QFrame#camera_frame { border: 3px solid %1; }").arg(colour));
}

// Stops the camera when the preview is hidden: another group or tab was chosen.
struct StopWhenHidden final : QObject {
    IsbnCamera* camera;
    explicit StopWhenHidden(QObject* parent, IsbnCamera* c) : QObject(parent), camera(c) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && camera->camera && camera->camera->isActive())
            stop_camera(*camera);
        return false;
    }
};

} // namespace

FrameDecoder::FrameDecoder(std::function<void(const BarcodeReading&)> on_read) : on_read_(std::move(on_read)) {}

void FrameDecoder::read_in_worker(std::function<QImage()> picture)
{
    if (busy_)
        return;
    // Set here and cleared in the completion callback, which runs on the main thread like the
    // frames' arrival, so a plain bool is enough. It is cleared before on_read_ is called, which
    // lets that callback ask for another reading.
    busy_ = true;
    auto reading = std::make_shared<BarcodeReading>();
    run_in_worker([picture = std::move(picture), reading](const WorkProgress&) { *reading = read_book_barcodes(picture()); }, this,
                  [this, reading](bool) {
                      busy_ = false;
                      on_read_(*reading);
                  });
}

void FrameDecoder::take_frame(const QVideoFrame& frame)
{
    if (frame.isValid())
        read_in_worker([frame] { return frame.toImage(); });
}

void FrameDecoder::take_image(const QImage& image)
{
    read_in_worker([image] { return image; });
}

IsbnCamera build_isbn_camera(QWidget* parent, std::function<void(const QString&)> on_isbn)
{
    IsbnCamera c;
    c.on_isbn = std::move(on_isbn);
    c.frame = new QFrame(parent);
    c.frame->setObjectName(QStringLiteral("camera_frame"));
    show_frame_colour(c.frame, QStringLiteral("#808080"));
    auto* layout = new QVBoxLayout(c.frame);
    layout->setContentsMargins(4, 4, 4, 4);
    c.choice = new QComboBox;
    layout->addWidget(c.choice);
    // The preview (QVideoWidget) comes with the first start: made now, it would load the
    // multimedia back-ends (GStreamer, FFmpeg, PulseAudio) at every start of the program.
    c.message = new QLabel;
    layout->addWidget(c.message);
    c.frame->hide();
    c.flash = new QTimer(c.frame);
    c.flash->setSingleShot(true);
    QObject::connect(c.flash, &QTimer::timeout, c.frame, [frame = c.frame] { show_frame_colour(frame, QStringLiteral("#808080")); });
    return c;
}

bool start_camera(IsbnCamera& c)
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty()) {
        inform(QStringLiteral("Folian Tome:ISBN"), QStringLiteral("Aucune caméra n'a été trouvée."));
        return false;
    }
    // The list follows what is plugged in now; the choice is kept by the camera's id.
    const QByteArray chosen = c.choice->currentData().toByteArray();
    // Refilling moves the current index; the handler connected below would then stop and restart
    // an active camera in the middle of the refill.
    c.choice->blockSignals(true);
    c.choice->clear();
    for (const QCameraDevice& device : cameras)
        c.choice->addItem(device.description(), device.id());
    const int kept = c.choice->findData(chosen);
    c.choice->setCurrentIndex(kept >= 0 ? kept : 0);
    c.choice->setVisible(cameras.size() > 1);
    c.choice->blockSignals(false);
    // The decoder doubles as the mark that the one-time setup was done; a second pass would
    // connect each handler twice. The preview goes in at position 1, between the camera choice and
    // the message.
    if (!c.decoder) {
        IsbnCamera* self = &c;
        c.preview = new QVideoWidget;
        c.preview->setMinimumSize(240, 135);
        static_cast<QVBoxLayout*>(c.frame->layout())->insertWidget(1, c.preview, 1);
        c.decoder = new FrameDecoder([self](const BarcodeReading& reading) { take_barcode_reading(*self, reading); });
        c.decoder->setParent(c.frame);
        c.session = new QMediaCaptureSession(c.frame);
        c.session->setVideoOutput(c.preview);
        QObject::connect(c.preview->videoSink(), &QVideoSink::videoFrameChanged, c.decoder,
                         [decoder = c.decoder](const QVideoFrame& frame) { decoder->take_frame(frame); });
        QObject::connect(c.choice, &QComboBox::currentIndexChanged, c.frame, [self] {
            if (self->camera && self->camera->isActive()) {
                stop_camera(*self);
                start_camera(*self);
            }
        });
        c.frame->installEventFilter(new StopWhenHidden(c.frame, self));
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, c.frame, [self](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive && self->camera && self->camera->isActive())
                stop_camera(*self);
        });
    }
    // The index matches because the combo was filled in the order of `cameras`. Deleting a null
    // pointer on the first start does nothing.
    delete c.camera;
    c.camera = new QCamera(cameras.at(c.choice->currentIndex()), c.frame);
    c.session->setCamera(c.camera);
    c.message->clear();
    c.frame->show();
    c.camera->start();
    return true;
}

void stop_camera(IsbnCamera& c)
{
    if (c.camera) {
        c.camera->stop();
        if (c.session)
            c.session->setCamera(nullptr);
        c.camera->deleteLater();
        c.camera = nullptr;
    }
    // Hiding comes after c.camera is set to null: the Hide event reaches StopWhenHidden, which
    // then finds no camera and does not call back in here.
    if (c.frame->isVisible())
        c.frame->hide();
    if (c.on_stop)
        c.on_stop();
}

void take_barcode_reading(IsbnCamera& c, const BarcodeReading& reading)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    bool taken = false;
    for (const QString& isbn : reading.isbns) {
        const auto seen = last_read.constFind(isbn);
        const bool recent = seen != last_read.cend() && now - *seen < same_isbn_pause_ms;
        // Renewed at every sighting, so a book held in view is taken once: seen at 0, 2000 and
        // 4000 ms, it is skipped twice, and is taken again only after 3000 ms unseen. `recent` is
        // worked out first because the insert overwrites the old time.
        last_read.insert(isbn, now);
        if (recent)
            continue;
        taken = true;
        c.on_isbn(isbn);
    }
    if (taken) {
        c.message->clear();
        show_frame_colour(c.frame, QStringLiteral("#20c020"));
        c.flash->start(400);
    } else if (reading.isbns.isEmpty() && !reading.not_books.isEmpty()) {
        c.message->setText(QStringLiteral("Ce code-barres n'est pas celui d'un livre"));
    }
}
