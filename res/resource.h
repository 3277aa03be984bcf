// Identifiers of the resources. Shared by the resource scripts and the code.
#pragma once

// The text of an I/O error code that has one of its own (kNamedIoErrors in
// conversion/io_error.h lists them).
#define IDS_IO_ERROR_BASE 1000
#define IDS_IO_ERROR(code) (IDS_IO_ERROR_BASE + (code))
// Every other code: the text holds %d for the code.
#define IDS_IO_ERROR_OTHER 1999

#define IDS_SOURCE_NOT_DELETED 2001
#define IDS_TEMP_NOT_RENAMED 2002
#define IDS_DATA_AFTER_END_OF_TEXT 2003
#define IDS_BINARY_FILE 2004
#define IDS_APPLICATION_ERROR 2010
// An error that carries no text of its own.
#define IDS_UNKNOWN_ERROR 2011

// lorvex-convert's own texts.
#define IDS_CLI_FOLDER 4001
#define IDS_CLI_LINK_TO_FOLDER 4002
#define IDS_CLI_NOT_REGULAR 4003
#define IDS_CLI_READ_ONLY 4004
#define IDS_CLI_IMMUTABLE 4005
#define IDS_CLI_OTHER_OWNER 4006
#define IDS_CLI_CHANGED_MEANWHILE 4007
#define IDS_CLI_WRITE_BACK_INCOMPLETE 4008
#define IDS_CLI_NO_MATCH 4009
#define IDS_CLI_BINARY 4010
#define IDS_CLI_CONVERTED 4011
#define IDS_CLI_BREAKS_CHANGED 4012
#define IDS_CLI_BREAK_ADDED 4013
#define IDS_CLI_SUB_REMOVED 4014
#define IDS_CLI_UNCHANGED 4015
#define IDS_CLI_STANDARD_INPUT_ALONE 4016
#define IDS_CLI_PROGRESS 4017
#define IDS_CLI_SHARING_VIOLATION 4018
#define IDS_CLI_DISK_FULL 4019
#define IDS_CLI_TEMPORARY_LEFT 4020
#define IDS_CLI_NAME_NOT_IN_CODE_PAGE 4021
#define IDS_CLI_LOCKED 4022
#define IDS_CLI_WRITE_BACK_PENDING 4023
#define IDS_CLI_STALE_TEMPORARY_REMOVED 4024
#define IDS_CLI_WRITE_BACK_COMPLETED 4025
#define IDS_CLI_ATTRIBUTE_NOT_KEPT 4026
#define IDS_CLI_EMPTY_LISTED_NAME 4027
// ... of the standard streams.
#define IDS_CLI_STANDARD_OUTPUT 4050
#define IDS_CLI_INPUT_IS_OUTPUT 4051
#define IDS_CLI_ODD_UTF16 4052
// What --check found in a file.
#define IDS_CLI_CHECK_BREAKS 4040
#define IDS_CLI_CHECK_NO_FINAL_BREAK 4041
#define IDS_CLI_CHECK_SUB_AT_END 4042

#define IDS_MAIN_CAPTION 3001
#define IDS_START 3002
#define IDS_MAIN_FONT 3003
#define IDS_OK 3004

// Controls whose IDs the window tests address.
#define IDC_START 100
#define IDC_MESSAGE_TEXT 101
