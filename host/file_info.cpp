// What the playlist shows for a file: a title, and no length.
#include "host/host_interface.h"
#include "host/last_file_name.h"
#include "host/plugin_callbacks.h"
#include "host/title.h"

void __cdecl pluginGetFileInfo(const char* file, char* title, int* length) {
    const char* name = (file != nullptr && file[0] != '\0') ? file : lastFileName;
    if (title != nullptr) {
        formatTitle(name, title, HOST_TITLE_BUFFER_SIZE);
    }
    if (length != nullptr) {
        *length = pluginGetLength();
    }
}
