#pragma once
// Math nodes declare themselves; the macro registers them with the factory.
DECLARE_EXPRESSION(AddExpression, u8"Math/Add")
DECLARE_EXPRESSION(MultiplyExpression, u8"Math/Multiply")
DECLARE_EXPRESSION(LerpExpression, u8"Math/Lerp")
