#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QObject>
#include <QWidget>
#include <array>

#include "ui/version_table_reading.h"

namespace tarn {

class RichTextBox;

// Stands for the version table's four columns in front of a screen reader, which finds one
// table with rows in their place. Draws nothing: a plain object, child of the client area.
class VersionTableObject : public QObject {
  public:
    VersionTableObject(QWidget* client, const std::array<RichTextBox*, 4>& columns);

    const std::array<RichTextBox*, 4>& Columns() const { return columns_; }
    bool IsColumn(const QObject* object) const;
    VersionTableReading Read() const;
    bool Shown() const;

  protected:
    // Tells a screen reader when the table shows, hides or its texts change: nothing else
    // would, as the table is no widget.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Announce(QAccessible::Event type);

    std::array<RichTextBox*, 4> columns_;
};

// The table's interface, and the client area's, which lists the table once where the four
// columns stood.
QAccessibleInterface* MakeVersionTableAccess(VersionTableObject* table);
QAccessibleInterface* MakeClientAccess(QWidget* client);

}  // namespace tarn
