#pragma once

#include <QLabel>
#include <array>
#include <functional>
#include <string>

#include "ui/accessible_version_table.h"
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

    RichTextBox* stepStrip;
    RichTextBox* names;
    RichTextBox* labels;
    RichTextBox* master;
    RichTextBox* slave;
    RichTextBox* statusList;
    RichTextBox* updateNote;
    // The four columns as one table, for a screen reader.
    VersionTableObject* versionTable;
    // The five check marks, made by the window; the list shows the first n.
    std::array<QLabel*, 5> checkMarks{};

    void ShowStepStrip(int index);
    void ShowStatusList(const StatusListModel& model);
    void ShowVersionTable(const VersionTableModel& model, WizardPage page);
    void SetNamesColumn(const std::string& text, WizardPage page);
    void ResetPanelColours(WizardPage page);
    void SetVersionTableSpacing(WizardPage page);
    void HideAll();

    static const QColor kStepGray;

  private:
    void ApplySize(RichTextBox* box, int twips);
    void AlignCheckMarks();
    bool large_;
};

}  // namespace tarn
