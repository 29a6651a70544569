/*
 * Connects Qt's image reading to the JPEG 2000 decoder. The plugin recognises a picture by its
 * format name or its first 12 bytes, then hands out a handler that reads the rest of the device
 * and decodes it in one go.
 */
#include "images/jp2/jp2_plugin.h"

#include "images/jp2/jp2_reader.h"

#include <QIODevice>
#include <QImage>

namespace {

class Jp2Handler final : public QImageIOHandler {
public:
    bool canRead() const override
    {
        // Peeking leaves the bytes in the device, so read() still gets the signature that
        // decode_jp2() tests again.
        if (!device() || jp2_kind(device()->peek(12)) == Jp2Kind::none)
            return false;
        setFormat(jp2_kind(device()->peek(12)) == Jp2Kind::jp2_file ? "jp2" : "j2k");
        return true;
    }
    bool read(QImage* image) override
    {
        const QImage decoded = decode_jp2(device()->readAll());
        if (decoded.isNull())
            return false;
        *image = decoded;
        return true;
    }
};

} // namespace

QImageIOPlugin::Capabilities Jp2ImagePlugin::capabilities(QIODevice* device, const QByteArray& format) const
{
    if (format == "jp2" || format == "j2k" || format == "jpf" || format == "jpx" || format == "j2c")
        return CanRead;
    // A format name not listed above is refused without a look at the bytes.
    if (!format.isEmpty() || !device || !device->isOpen())
        return {};
    return jp2_kind(device->peek(12)) == Jp2Kind::none ? Capabilities() : Capabilities(CanRead);
}

QImageIOHandler* Jp2ImagePlugin::create(QIODevice* device, const QByteArray& format) const
{
    auto* handler = new Jp2Handler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}
