/* The state of the modifier keys and the left mouse button on the whole keyboard and mouse (not
   that of the current event), asked by the virtual key codes externals use: 55 Command (Ctrl),
   56 Shift, 57 Caps Lock (its lock state), 58 Option (Alt), 59 Control (Super), the left-hand
   keys only, and 47 period. Any thread; without a display every answer is 0. */
#ifndef KIV_KEY_STATE_H
#define KIV_KEY_STATE_H

#include "kiv/types.h"

KIV_BEGIN_C

KIV_EXPORT short OptionKeyDown(void);
KIV_EXPORT short ShiftKeyDown(void);
KIV_EXPORT short CmdKeyDown(void);
KIV_EXPORT short CtrlKeyDown(void);
/* Always 0. */
KIV_EXPORT short AnyKeyDown(void);
/* Command 256, Shift 512, Caps Lock 1024, Option 2048, Control 4096. */
KIV_EXPORT short CurrentOptionKeysDown(void);
/* A code outside the table above answers 0. */
KIV_EXPORT short IsKeyDown(short code);
short AlphaLockDown(void);
long IsLeftMouseButtonDown(void);
/* Command and period held while the program is in the foreground. */
short CmdPeriodDown(void);

/* Whether the program is in the foreground, as the toolkit last reported it. */
void keystate_setforeground(long foreground);

KIV_END_C

#endif
