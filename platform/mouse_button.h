// The mouse button of a press or release on a picture, as the platform names
// it. Unscoped, so that both TMouseButton::mbLeft and mbLeft name a button.
#pragma once

enum TMouseButton { mbLeft, mbRight, mbMiddle };
