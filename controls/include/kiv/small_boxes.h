// Class set-up of the small interface boxes: the segment bar "rectbar" and the fill editor
// "filldemo".
#pragma once

void rectbar_initclass();
void filldemo_initclass();
