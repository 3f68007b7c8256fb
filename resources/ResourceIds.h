#pragma once
// Resource and control ids of the program.

enum ResourceId : int {
  IDD_LUMIVEX_DIALOG = 102,  // the monitor window's template
  IDI_WINDOW_ICON = 133,     // grey eye over a blue battery, nine sizes
  IDI_NOTIFY_ICON = 137,     // round battery cell with an orange top, 16 x 16
};

// Controls of the monitor window.
enum ControlId : int {
  IDC_COUNTER_2 = 1006,
  IDC_TITLE = 1007,
  IDC_MINIMISE = 1008,
  IDC_PLAN_ECO = 1009,
  IDC_PLAN_BAL = 1010,
  IDC_PLAN_HIGH = 1011,
  IDC_SLEEP = 1012,
  IDC_SUSPEND = 1013,
  IDC_POWEROFF = 1014,
  IDC_BATTERY_LIST = 1015,
  IDC_PANEL_TOGGLE = 1016,
  IDC_PLAN_AUTO = 1017,
  IDC_REBOOT = 1018,
  IDC_ZONE_BATTERY = 1019,
  IDC_MESURE_START = 1020,
  IDC_MESURE_STOP = 1021,
  IDC_MESURE_RESET = 1022,
  IDC_MESURE_AUTO = 1023,
  IDC_MESURE_COPY = 1024,
  IDC_ZONE_COUNTER = 1025,
  IDC_ZONE_DEVICE = 1026,
  IDC_ZONE_PLAN = 1027,
  IDC_ZONE_POWER = 1028,
  IDC_REST = 1029,
  IDC_RATE = 1030,
  IDC_CPU = 1031,
  IDC_MEM = 1032,
  IDC_COUNTER_3 = 1033,
  IDC_COUNTER_4 = 1034,
  IDC_COUNTER_5 = 1035,
  IDC_COUNTER_6 = 1036,
  IDC_PLAN_BLANK_4 = 1037,
  IDC_PLAN_BLANK_5 = 1038,
  IDC_PLAN_BLANK_6 = 1039,
};

// Commands of the title button's context menu, the restore command and the
// critical alert's cancel.
enum MenuCommandId : int {
  ID_MENU_EXIT = 1280,
  ID_MENU_TOP_CENTRE = 1281,
  ID_MENU_TOP_RIGHT = 1282,
  ID_MENU_TEST = 1284,
  ID_MENU_ALLOW_MOVE = 1285,
  ID_MENU_FIX_POSITION = 1286,
  ID_RESTORE = 1287,
  ID_MENU_SETTINGS = 1288,
  ID_MENU_BATTERY_REPORT = 1289,
  ID_CANCEL_CRITICAL_ACTION = 1290,
};
