#version 330 core
out vec4 FragColor;

in vec3 FragPos;
in vec3 Normal;
in vec2 TexCoords;
in vec3 VertexColor;

uniform vec3 objectColor;
uniform vec3 lightColor;
// Towards the light, which stands far off: every part of every model is lit alike.
uniform vec3 lightDirection;
uniform vec3 viewPos;

uniform sampler2D texture_diffuse1;
// Set by every mesh drawn: whether texture_diffuse1 holds an image.
uniform int hasDiffuseTexture;
// Set by every mesh drawn: the file gave no normals, and each face is lit as the plane it lies
// in (the normals made for corners shared by faces turned different ways fit none of them).
uniform int faceNormals;
// Set by every mesh drawn: whether its vertices have colours of their own (VertexColor).
uniform int hasVertexColors;

void main()
{
    vec3 ownColor = hasVertexColors != 0 ? VertexColor : objectColor;
    vec3 baseColor = hasDiffuseTexture != 0 ? texture(texture_diffuse1, TexCoords).rgb : ownColor;
    // A little ambient light: no face turned to the eye is black.
    vec3 ambient = 0.3 * lightColor;

    vec3 norm = Normal;
    if (faceNormals != 0 || dot(Normal, Normal) < 1e-12) {
        // No normal of its own (none in the file, zero ones as many STL exporters write, a face
        // of zero area): the face's slope on screen, turned towards the eye.
        norm = cross(dFdx(FragPos), dFdy(FragPos));
    } else if (!gl_FrontFacing) {
        // Light both sides, so an inside face seen through a hole is not black.
        norm = -norm;
    }
    if (dot(norm, norm) < 1e-30) {
        FragColor = vec4(ambient * baseColor, 1.0);
        return;
    }
    norm = normalize(norm);
    vec3 lightDir = normalize(lightDirection);
    // At most just under full brightness with the ambient: a white model is not blown out.
    vec3 diffuse = 0.72 * max(dot(norm, lightDir), 0.0) * lightColor;

    vec3 viewDir = normalize(viewPos - FragPos);
    vec3 reflectDir = reflect(-lightDir, norm);
    vec3 specular = 0.15 * pow(max(dot(viewDir, reflectDir), 0.0), 32.0) * lightColor;

    FragColor = vec4((ambient + diffuse + specular) * baseColor, 1.0);
}
