#include "pagetexts.h"

// The desktop's accessibility is Qt's own.
void MirrorWindowTexts(QWidget *) {}
