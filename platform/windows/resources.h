// platform/windows/resources.h - the resources' numbers, shared by the
// resource script (resources.rc) and the programs.
#pragma once

#define IDD_SETTINGS 100
#define IDC_BOARD_PATH 101
#define IDC_BOARD_NAME 102
#define IDC_CHOOSE 103
#define IDC_OWN_BOARD 104
