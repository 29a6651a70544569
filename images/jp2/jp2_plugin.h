#pragma once

#include <QImageIOPlugin>

// Lets QImage read JPEG 2000 pictures (.jp2 files and bare .j2k codestreams) through OpenJPEG.
class Jp2ImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "jp2_plugin.json")
public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};
