#pragma once

#include <QLabel>
#include <array>
#include <functional>
#include <string>

#include "ui/design_canvas.h"
#include "ui/layout_rects.h"
#include "ui/rich_text_box.h"
#include "ui/window_fonts.h"
#include "wizard/status_list.h"
#include "wizard/version_table.h"

namespace tarn {

// The step strip, the version table's four columns, the status list and the update note,
// rendered from the wizard core's models.
class StatusPanel {
  public:
    using MapRect = std::function<QRect(const Box&)>;
    StatusPanel(QWidget* client, const WindowFonts& fonts, bool large, MapRect map);

    RichTextBox* stepStrip;   // 1118
    RichTextBox* names;       // 1119
    RichTextBox* labels;      // 1120
    RichTextBox* master;      // 1121
    RichTextBox* slave;       // 1122
    RichTextBox* statusList;  // 1124
    RichTextBox* updateNote;  // 1130
    // The check marks 1125 to 1129, made by the window; the list shows the first n.
    std::array<QLabel*, 5> checkMarks{};

    void ShowStepStrip(int index);
    void ShowStatusList(const StatusListModel& model);
    void ShowVersionTable(const VersionTableModel& model, int page);
    void SetNamesColumn(const std::string& text, int page);
    void ResetPanelColours(int page);
    void SetVersionTableSpacing(int page);
    void HideAll();

    static const QColor kAccentBlue;
    static const QColor kStepGray;

  private:
    void ApplySize(RichTextBox* box, int twips);
    void AlignCheckMarks();
    bool large_;
};

}  // namespace tarn
