// The themed controls of the host's dialogs: the standard controls under the class names the
// dialogs' resources use, so that a screen shows what the dialog is made of.
#pragma once

#include "sdk/Controls.h"

namespace morvel {

class TXPExtPanel : public TPanel {
 public:
  using TPanel::TPanel;
  const char* ClassName() const override { return "TXPExtPanel"; }
};

class TXPCheckBox : public TCheckBox {
 public:
  using TCheckBox::TCheckBox;
  const char* ClassName() const override { return "TXPCheckBox"; }
};

class TXPBitBtn : public TButton {
 public:
  using TButton::TButton;
  const char* ClassName() const override { return "TXPBitBtn"; }
};

class TcxPageControl : public TPageControl {
 public:
  using TPageControl::TPageControl;
  const char* ClassName() const override { return "TcxPageControl"; }
};

class TcxTabSheet : public TTabSheet {
 public:
  using TTabSheet::TTabSheet;
  const char* ClassName() const override { return "TcxTabSheet"; }
};

class TcxMemo : public TMemo {
 public:
  using TMemo::TMemo;
  const char* ClassName() const override { return "TcxMemo"; }
  // Asked before an edit: false refuses it.
  std::function<void(TControl* Sender, bool& CanEdit)> OnEditing;
  bool Input(const TInputAction& AAction) override {
    if (AAction.Action == "text" && OnEditing) {
      bool canEdit = true;
      OnEditing(this, canEdit);
      if (!canEdit) return false;
    }
    return TMemo::Input(AAction);
  }
};

}  // namespace morvel
