#include "strategies/trophic/SemiInhibitoryIncreaser.h"

int SemiInhibitoryIncreaser::numOfActivators = 1;
int SemiInhibitoryIncreaser::numOfInhibitors = 1;
