#pragma once
extern "C" bool Vexel_init(const char*, const char*, const char*, const char*, const char*);
