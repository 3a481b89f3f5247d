#pragma once

// Save pressed in a notebook record editor, as a user does, and its answer waited for: the editor
// closes once the record is saved (and may be gone when this returns: an editor the notebook window
// opened is deleted when it closes), and stays open after a failure (and its box).

#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>

#include "notebook/note_rec_dlg.h"
#include "support/wait_until.h"

namespace test_support {

inline void SaveAndWait(notebook::NoteRecDlg& editor)
{
  const QPointer<notebook::NoteRecDlg> saving = &editor;
  editor.ui().btn_save->click();
  EXPECT_TRUE(WaitUntil([&saving] { return !saving || !saving->saving(); }))
      << "no answer to the save";
}

}  // namespace test_support
