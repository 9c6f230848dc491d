/*
 * Copies a path into one fixed global buffer, stopping early enough to leave room for the
 * terminator.
 */
#include "host/last_file_name.h"

char lastFileName[LAST_FILE_NAME_SIZE] = "";

void rememberFileName(const char* path) {
    size_t length = 0;
    while (length + 1 < LAST_FILE_NAME_SIZE && path[length] != '\0') {
        lastFileName[length] = path[length];
        ++length;
    }
    lastFileName[length] = '\0';
}
