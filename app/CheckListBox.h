#pragma once

#include <QListView>

class FileListModel;

// A list of text entries, each with a check box in front: one selected entry,
// fixed entry height, no horizontal scrolling (long entries are cut off).
class CheckListBox : public QListView
{
    Q_OBJECT

public:
    explicit CheckListBox(QWidget* parent = nullptr);

    void setFileModel(FileListModel* model);
    FileListModel* fileModel() const { return m_model; }

    // Makes the entry the one selected entry.
    void setSelected(int row);
    int selectedRow() const;

    static constexpr int EntryHeight = 16;

private:
    FileListModel* m_model = nullptr;
};
