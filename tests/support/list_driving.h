/*
 * Drives and reads a RecordList through its view and model. Clicks are real mouse events on the
 * viewport, and a row is looked up by its shown text. A row that does not exist is reported as a
 * test failure, and the click is dropped so that the test goes on.
 */
#pragma once

#include "ui/record_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

// Clicks a row of a list as the user would.
inline void click_row(const RecordList& list, int row)
{
    if (row < 0 || row >= row_count(list)) {
        ADD_FAILURE() << "no row " << row << " to click";
        return;
    }
    // visualRect is relative to the viewport, so a row scrolled out of sight would put the click
    // outside it.
    list.view->scrollTo(list.model->index(row));
    const QRect rect = list.view->visualRect(list.model->index(row));
    QTest::mouseClick(list.view->viewport(), Qt::LeftButton, {}, rect.center());
}

// When several rows show the same text the first one is found; -1 means none.
inline int row_of_text(const RecordList& list, const QString& text)
{
    for (int row = 0; row < row_count(list); ++row)
        if (text_at(list, row) == text)
            return row;
    return -1;
}

inline void click_text(const RecordList& list, const QString& text)
{
    const int row = row_of_text(list, text);
    if (row < 0) {
        ADD_FAILURE() << "no row \"" << text.toStdString() << "\" to click";
        return;
    }
    click_row(list, row);
}

inline QStringList texts_of(const RecordList& list)
{
    QStringList texts;
    for (int row = 0; row < row_count(list); ++row)
        texts << text_at(list, row);
    return texts;
}

inline QString selected_text(const RecordList& list)
{
    const int row = selected_row(list);
    // No selection gives an empty string, the same as a selected row with an empty text.
    return row < 0 ? QString() : text_at(list, row);
}

// Types text into a field key by key, accented letters included.
inline void type_text(QWidget* field, const QString& text)
{
    // The key code is 0 because the text carried by the event is what the field inserts. That
    // works for letters without a key of their own, such as é. sendEvent delivers at once, so the
    // field is up to date after each letter.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}
