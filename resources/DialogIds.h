#pragma once
// Ids of the dialogs' templates and of the controls the code addresses on
// them: the four settings pages and the battery page after them, the test
// dialog and the confirmation box.
// Each template numbers its controls on its own, so one value names a
// different control on each page.

enum DialogId : int {
  IDD_AUTO_PLAN = 106,
  IDD_TEST = 129,
  IDD_CONFIRM = 136,
  IDD_AUTO_PLAN2 = 137,
  IDD_QUERY = 138,
  IDD_NOTIFY = 139,
  IDD_BATTERY = 140,
};

// Buttons that end a dialog with their id as its result.
enum DialogButtonId : int {
  IDOK = 1,
  IDCANCEL = 2,
};

// Controls of the first automatic-plan page.
enum AutoPlanControlId : int {
  IDC_CHANGE_PLAN_ON_AC = 1016,
  IDC_POWER_PLAN_ON_AC = 1017,
  IDC_AUTO_PLAN_ENABLED_ON_BT = 1018,
  IDC_CHANGE_PLAN_ON_BT_CAPACITY = 1019,
  IDC_LIMIT_CAPACITY_ON_BT0 = 1020,
  IDC_LIMIT_PLAN_ON_BT0 = 1021,
  IDC_LIMIT_CAPACITY_ON_BT1 = 1022,
  IDC_LIMIT_PLAN_ON_BT1 = 1023,
  IDC_DEFAULT_PLAN_ON_BT = 1025,
};

// Controls of the second automatic-plan page.
enum AutoPlan2ControlId : int {
  IDC_CHANGE_POWER_PLAN_ON_POWER_DOWN = 1016,
  IDC_POWER_PLAN_ON_POWER_DOWN = 1017,
};

// Controls of the confirmation page.
enum QueryControlId : int {
  IDC_BEFORE_SLEEP = 1016,
  IDC_BEFORE_SUSPEND = 1017,
  IDC_BEFORE_SHUTDOWN = 1018,
  IDC_BEFORE_REBOOT = 1019,
};

// Controls of the notification page.
enum NotifyControlId : int {
  IDC_ON_DISCHARGE = 1016,
  IDC_ON_CHARGE = 1017,
  IDC_ON_CHANGE_POWER_PLAN = 1019,
  IDC_BATTERY_CAPACITY = 1020,
  IDC_AUTO_REMOVE_NOTIFY = 1021,
  IDC_AUTO_REMOVE_SECONDS = 1022,
};

// Controls of the battery page.
enum BatteryControlId : int {
  IDC_HISTORY_RECORDING = 1016,
  IDC_MINUTE_DAYS = 1017,
  IDC_HOUR_DAYS = 1018,
  IDC_LOW_PERCENT = 1019,
  IDC_CRITICAL_PERCENT = 1020,
  IDC_DEVICE_LOW_PERCENT = 1021,
  IDC_CRITICAL_ACTION = 1022,
  IDC_CRITICAL_ACTION_SECONDS = 1023,
  IDC_CHARGE_LIMIT_NOTIFY = 1024,
  IDC_TRAY_CHARGE_ICON = 1025,
  IDC_CHARGE_LIMIT = 1026,
  IDC_CHARGE_LIMIT_STATE = 1027,
  IDC_BATTERY_MESSAGE = 1028,
  IDC_BATTERY_APPLY = 1029,
};

// Controls of the test dialog; its OK button is IDOK.
enum TestControlId : int {
  IDC_ACTIVE_PLAN = 1000,
  IDC_POWER_SAVER = 1001,
  IDC_BALANCED = 1002,
  IDC_HIGH_PERFORMANCE = 1003,
  IDC_CHECK_PLAN = 1004,
  IDC_BROWSE_COUNTER = 1005,
  IDC_COUNTER_PATH = 1006,
  IDC_SHOW_COUNTER_VALUE = 1007,
  IDC_COUNTER_VALUE = 1008,
};
