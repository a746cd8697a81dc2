#version 330 core
out vec4 FragColor;

in vec3 FragPos;
in vec3 Normal;
in vec2 TexCoords;
in vec3 VertexColor;

uniform vec3 objectColor;
uniform vec3 lightColor;
uniform vec3 lightPos;
uniform vec3 viewPos;

uniform sampler2D texture_diffuse1;
// Set by every mesh drawn: whether texture_diffuse1 holds an image.
uniform int hasDiffuseTexture;
// Set by every mesh drawn: whether its vertices have colours of their own (VertexColor).
uniform int hasVertexColors;

void main()
{
    vec3 ownColor = hasVertexColors != 0 ? VertexColor : objectColor;
    vec3 baseColor = hasDiffuseTexture != 0 ? texture(texture_diffuse1, TexCoords).rgb : ownColor;
    vec3 ambient = 0.2 * lightColor;

    // Faces of zero area carry no normal: they get the ambient light only.
    if (dot(Normal, Normal) < 1e-12) {
        FragColor = vec4(ambient * baseColor, 1.0);
        return;
    }
    vec3 norm = normalize(Normal);
    // Light both sides, so an inside face seen through a hole is not black.
    if (!gl_FrontFacing) {
        norm = -norm;
    }
    vec3 lightDir = normalize(lightPos - FragPos);
    vec3 diffuse = max(dot(norm, lightDir), 0.0) * lightColor;

    vec3 viewDir = normalize(viewPos - FragPos);
    vec3 reflectDir = reflect(-lightDir, norm);
    vec3 specular = 0.3 * pow(max(dot(viewDir, reflectDir), 0.0), 32.0) * lightColor;

    FragColor = vec4((ambient + diffuse + specular) * baseColor, 1.0);
}
