#include "instance_creator/param_table.h"
