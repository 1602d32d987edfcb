// Registers the expression nodes that the material editor offers.
#include "ExpressionFactory.h"
#include "nodes/MathNodes.h"
#include "texture/TextureNodes.h"

// Registers four expressions, each as a type name with a u8 path; related entries share a first
// segment, such as the two under "Parameter", and the sample expression goes under "Texture".
void RegisterBuiltinExpressions(ExpressionFactory& factory) {
  factory.RegisterExpression("ConstantExpression", u8"Constant");
  factory.RegisterExpression("ScalarParameterExpression", u8"Parameter/Scalar");
  factory.RegisterExpression("VectorParameterExpression", u8"Parameter/Vector");
  factory.RegisterExpression(
      "TextureSampleExpression",
      u8"Texture/Sample");
}
