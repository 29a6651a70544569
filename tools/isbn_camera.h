#pragma once

#include "lookup/barcode_reader.h"

#include <QObject>
#include <QVideoFrame>
#include <functional>

class QCamera;
class QComboBox;
class QFrame;
class QLabel;
class QMediaCaptureSession;
class QTimer;
class QVideoWidget;
class QWidget;

// Decodes frames on a worker thread; a frame that comes while one is being read is dropped,
// so the preview never waits for the decoding. What was read is told on the main thread.
class FrameDecoder final : public QObject {
public:
    explicit FrameDecoder(std::function<void(const BarcodeReading&)> on_read);
    // From the camera: converted and read on the worker thread.
    void take_frame(const QVideoFrame& frame);
    void take_image(const QImage& image);
    bool busy() const { return busy_; }

private:
    void read_in_worker(std::function<QImage()> picture);
    bool busy_ = false;
    std::function<void(const BarcodeReading&)> on_read_;
};

// The webcam's preview under the ISBN field: each new book ISBN read goes to `on_isbn` (which
// says what became of it) with a green flash of the frame; the same ISBN is ignored for 3 seconds.
struct IsbnCamera {
    QFrame* frame = nullptr;       // around the preview: flashes green on a read
    QVideoWidget* preview = nullptr;
    QComboBox* choice = nullptr;   // which camera, when there are several
    QLabel* message = nullptr;     // "Ce code-barres n'est pas celui d'un livre"
    QCamera* camera = nullptr;
    QMediaCaptureSession* session = nullptr;
    QTimer* flash = nullptr;
    FrameDecoder* decoder = nullptr;
    std::function<void(const QString&)> on_isbn;
    std::function<void()> on_stop; // the camera was released
};

// Builds the (hidden) preview in `parent`; the camera starts on `start_camera`.
IsbnCamera build_isbn_camera(QWidget* parent, std::function<void(const QString&)> on_isbn);
// Starts the chosen camera, or says there is none; false when none was found.
bool start_camera(IsbnCamera& camera);
// Releases the camera and hides the preview.
void stop_camera(IsbnCamera& camera);
// What the decoder read in one frame, as the camera hands it over.
void take_barcode_reading(IsbnCamera& camera, const BarcodeReading& reading);
// How long an ISBN read is ignored when read again.
inline constexpr int same_isbn_pause_ms = 3000;
