#pragma once
// Whether two paths name one file: the same name, another name, or a link.
// Any thread; paths that do not exist or cannot be examined are not the same.
bool isSameFile(const char* a, const char* b);
