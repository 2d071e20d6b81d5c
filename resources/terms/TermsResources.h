#pragma once
// Resource identifiers of QuillonTC, shared by the program and its resource script.
#define IDI_TERMS_ICON 107
#define IDI_TERMS_SMALL_ICON 108
