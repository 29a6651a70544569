/*
 * Helpers that drive the entry window as a user would, and the text colours that tests compare
 * fields with. Input goes through widget signals and mouse events.
 */
#pragma once

#include "entry/entry_window.h"

#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// Chooses an item of a drop-down list as the user does (the choice's "activated" follows).
inline void choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    if (index < 0) {
        ADD_FAILURE() << "no item \"" << text.toStdString() << "\" to choose";
        return;
    }
    // Setting the index in code does not emit activated, so the signal is emitted by hand.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

inline QColor colour_of(const QWidget* field) { return field->palette().color(QPalette::Text); }

inline const QColor valid_colour(0, 150, 0);
inline const QColor error_colour(150, 0, 0);

inline void press_save() { QTest::mouseClick(entry_window().save_button, Qt::LeftButton); }
