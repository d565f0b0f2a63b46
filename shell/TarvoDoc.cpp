/*
 * Registers CTarvoDoc for the framework's dynamic creation.
 */
#include "shell/TarvoDoc.h"

IMPLEMENT_DYNCREATE(CTarvoDoc)
