#pragma once
// Dialogs the sale controller asks the screens to show, behind an interface so the rules run without a
// screen. The UI layer installs the implementation; tests install a recorder.
class SalesDialogs {
public:
  virtual ~SalesDialogs() = default;
  // "Purchasing Limit Exceeded": the item would take the cart past the weight limit. Not awaited.
  virtual void showoverWeightCartDialog() = 0;

  static SalesDialogs *instance();
  static void setInstance(SalesDialogs *dialogs);
};
